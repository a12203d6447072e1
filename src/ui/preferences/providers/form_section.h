#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;

namespace mivolk {

// One section of a grouped form: a header line, a rounded card whose rows are parted by thin lines, and an
// optional footer under the card.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString &header, QWidget *parent = nullptr);
    // A header made of widgets (a name and a badge) in place of the text.
    explicit FormSection(QWidget *header, QWidget *parent = nullptr);

    void addRow(QWidget *row);
    QLabel *setFooter(const QString &text, const QFont &font);
    QWidget *header() const { return m_header; }
    QWidget *card() const { return m_card; }

private:
    void build(QWidget *header);

    QWidget *m_header = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace mivolk
