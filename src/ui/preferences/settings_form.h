#pragma once

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace mivolk {

// The pieces of the settings tabs' grouped forms: sections with a header, a rounded group of rows and an optional
// footer; setting rows with a title, a caption and a control; labels in the secondary or a named colour; switches
// and link buttons. Colours follow the palette, light or dark.

// A label whose colour is a tone of the palette: the secondary text colour, or a named system colour.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, red, orange, green, blue };

    ToneLabel(const QString &text, qreal pixelSize, Tone tone, QWidget *parent = nullptr);
    void setTone(Tone tone);
    Tone tone() const { return m_tone; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone m_tone;
    bool m_applying = false;
};

// A switch: a pill with a knob, on to the right in the accent colour. Space toggles it as any check button.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// A button that reads as a link: its text in the accent colour, no frame.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString &text, qreal pixelSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The rounded group of one section; rows are separated by a thin line.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    // Lines that form one row: no separator runs between them.
    void addBlock(const QList<QWidget *> &lines);
    static QColor groupColor(const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_rows;
};

// A section: its header above the group, its footer (if any) below.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString &header, const QString &footer, QWidget *parent = nullptr);
    SettingsGroup *group() const { return m_group; }
    QLabel *header() const { return m_header; }
    QLabel *footer() const { return m_footer; }
    // A widget right after the header text (a badge).
    void addHeaderAccessory(QWidget *accessory);

private:
    QHBoxLayout *m_headerRow = nullptr;
    QLabel *m_header;
    SettingsGroup *m_group;
    QLabel *m_footer = nullptr;
};

// A setting row: the title at 13 over the caption at 11 in the secondary colour, then the control on the right.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &title, const QString &caption, QWidget *control, QWidget *parent = nullptr);
    QLabel *title() const { return m_title; }
    QLabel *caption() const { return m_caption; }

private:
    QLabel *m_title;
    QLabel *m_caption;
};

namespace SettingsFormStyle {
inline constexpr qreal kTitleSize = 13;
inline constexpr qreal kCaptionSize = 11;
inline constexpr qreal kFooterSize = 10;
QColor toneColor(ToneLabel::Tone tone, const QPalette &palette);
} // namespace SettingsFormStyle

} // namespace mivolk
