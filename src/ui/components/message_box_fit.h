#pragma once

class QMessageBox;
class QScreen;

namespace mivolk {

// Widens a message box so that its window title, with room beside it for the window manager's icon and buttons, and
// each paragraph of its text and informative text fit on one line. A paragraph wider than the widest box on its
// screen wraps there, at word boundaries. Call it once the box has its icon and texts and before it shows:
// QMessageBox lays itself out again when its icon or first informative text is set.
void fitMessageBoxToText(QMessageBox &box);

// The widest a message box gets on the screen: QMessageBox never makes itself wider (on a wide screen it leaves 480
// pixels free and stays within 1000), so a box that asked for more would only squeeze its own layout.
int maximumMessageBoxWidth(const QScreen &screen);

} // namespace mivolk
