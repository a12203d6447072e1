/*
 * Checks, against a live X server, how window property reads handle a missing, an empty and a
 * filled list property. The fixture makes a 1x1 unmapped child of the root on Qt's X11 connection,
 * or skips the test when there is none. Each table row deletes the property, stores it again when
 * the row has values, and checks both the raw read and the 32-bit list read.
 */
#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A window of this client's own, never mapped, whose properties the test writes as a window manager would.
class X11PropertyReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no X11 connection the test is skipped, so the fields stay at their defaults.
        const std::optional<X11Connection> x11 = qtX11Connection();
        if (!x11) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
        m_connection = x11->connection;
        // Only allocates the id on the client side; the window exists once the following create
        // request reaches the server.
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, x11->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    void TearDown() override
    {
        // The connection is set only when SetUp did not skip, so a skipped test destroys nothing.
        if (m_connection != nullptr) {
            xcb_destroy_window(m_connection, m_window);
            // Requests are buffered by xcb, so without a flush the destroy might never reach the
            // server.
            xcb_flush(m_connection);
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace

TEST_F(X11PropertyReadTest, AListPropertyReadsAsItsValuesAndAnEmptyOrMissingOneAsNone)
{
    const std::uint32_t state = internAtom(m_connection, "_NET_WM_STATE");
    const std::vector<std::uint32_t> atoms = {internAtom(m_connection, "_NET_WM_STATE_ABOVE"),
                                              internAtom(m_connection, "_NET_WM_STATE_STICKY")};
    const struct {
        const char *name;
        std::optional<std::vector<std::uint32_t>> stored; // nothing: the property is not there
    } rows[] = {
        {"missing", std::nullopt},
        {"empty, as a window manager leaves it on a plain window", std::vector<std::uint32_t>{}},
        {"two atoms", atoms},
    };
    for (const auto &row : rows) {
        // Deleting first makes every row start from a missing property, whatever the previous row
        // left behind.
        xcb_delete_property(m_connection, m_window, state);
        if (row.stored) {
            // For the empty row this stores zero 32-bit items, so the property exists but holds
            // nothing.
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, state, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(row.stored->size()), row.stored->data());
        }
        // The read is a round trip: the server has handled the change before it answers.
        EXPECT_EQ(readWindowProperty(m_connection, m_window, state, XCB_ATOM_ATOM).has_value(), row.stored.has_value())
            << row.name;
        // The list read gives the stored atoms in order, and an empty vector both when the
        // property is missing and when it is empty.
        EXPECT_EQ(readWindowProperty32List(m_connection, m_window, state, XCB_ATOM_ATOM),
                  row.stored.value_or(std::vector<std::uint32_t>{}))
            << row.name;
    }
}
