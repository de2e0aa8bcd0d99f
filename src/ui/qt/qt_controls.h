// The Qt widgets the control kinds are made of. Standard widgets (push button, line edit,
// check box, radio button, group box) keep their behaviour and accessibility and paint the
// flat skin when one is on; labels, hyperlink boxes, picture boxes and spin buttons are
// painted here. None of them decides anything: they show the control's state as the layer
// holds it, when their window is told it changed, and hand user actions to the callbacks
// their window gives them.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>

#include "ui/qt/qt_backend.h"
#include "ui/window_template.h"

namespace autoshutdown::ui::qt {

// Program texts (GBK) as Qt strings.
QString ToQString(std::string_view gbk);
// A template colour; the default colour is the platform's button face.
QColor ToQColor(Colour colour);
QColor ToQColor(Colour colour, QColor default_colour);
QColor ButtonFace();
QColor WindowColour();
// A template font at its pixel height, or the GUI font (12 px) when the template gives none:
// its face, else a face with 宋体's metrics, else the desktop's own.
QFont ToQFont(const Font& font);
// The Qt image of a decoded picture (copied: the widget keeps it).
QImage ToQImage(const ArgbImage& image);

// Registers the accessible roles of the painted widgets below; once per process.
void InstallAccessibleRoles();

// The skin on every widget of the thread that is not one of the program's own controls:
// message boxes, the file dialog, and whatever else the platform makes (push buttons, check
// boxes, radio buttons, group boxes, line edits, combo boxes, spin boxes). The application's
// style; without a skin it draws as the platform's style does.
class SkinStyle final : public QProxyStyle {
 public:
  // The application's SkinStyle, installed on first use.
  static SkinStyle* Installed();
  void SetSkin(std::optional<Skin> skin) { skin_ = skin; }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;

 private:
  SkinStyle() = default;
  std::optional<Skin> skin_;
};

class PushButton final : public QPushButton {
 public:
  PushButton(const LookContext& look, QWidget* parent) : QPushButton(parent), look_(look) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const LookContext& look_;
};

// Check boxes and radio buttons leave their checked state to the layer: a click only
// reports itself (nextCheckState does nothing), and a press anywhere on them counts.
class CheckBox final : public QCheckBox {
 public:
  CheckBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  const LookContext& look_;
  const ControlTemplate& tmpl_;
};

// Not auto-exclusive (the layer decides), so it has its own accessible interface: Qt's calls
// a button that is checkable and not auto-exclusive a check box.
class RadioButton final : public QRadioButton {
  Q_OBJECT
 public:
  RadioButton(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  const LookContext& look_;
  const ControlTemplate& tmpl_;
};

class GroupBox final : public QGroupBox {
 public:
  GroupBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const LookContext& look_;
  const ControlTemplate& tmpl_;
};

// One line of text as a widget shows it: where it changed from the text shown before, so that
// only those pixels are repainted, and the drawing of those pixels. Each character's glyph and
// advance are looked up once: shaping the whole line again every second would cost more than
// the repaint it spares.
class TextLine {
 public:
  // The part of `area` where the line drawn there with `alignment` differs between the two
  // texts, with a few pixels' room; null when nothing differs.
  QRect Changed(const QFont& font, QRect area, Qt::Alignment alignment, const QString& before, const QString& after);
  qreal Width(const QFont& font, QStringView text);
  // Draws `text` in `area` as QPainter::drawText(area, alignment | Qt::TextDontClip, text)
  // does, the glyphs that reach into `dirty` only. False, and nothing drawn, for a text that
  // needs shaping (DrawableWidth).
  bool Draw(QPainter& painter, const QFont& font, QRect area, Qt::Alignment alignment, const QString& text,
            QRect dirty);
  // The width of `text` where each of its characters is drawn alone from the font's own face;
  // none for a text that needs shaping: a character of another plane or direction, a mark,
  // or one that the face lacks.
  std::optional<qreal> DrawableWidth(const QFont& font, const QString& text);
  // Draws a drawable `text` (the font last measured) from `origin` on its baseline, the
  // glyphs that reach into `dirty` only.
  void DrawFrom(QPainter& painter, QPointF origin, const QString& text, QRect dirty);
  // Whether no glyph of `text` inks above or below the font's line (QFontMetrics::height()).
  bool InkWithinLine(const QFont& font, const QString& text);

 private:
  struct Glyph {
    quint32 index = 0;  // 0: the face has none
    qreal advance = 0;
    // The glyph's ink as QFontMetrics::boundingRect measures it, from the baseline down.
    int ink_top = 0;
    int ink_bottom = 0;
  };
  // Looks `font` up once: its face, its line's ascent and height.
  void Use(const QFont& font);
  const Glyph& GlyphOf(QChar c);
  qreal Start(QRect area, Qt::Alignment alignment, qreal width) const;

  QFont font_;
  QRawFont face_;
  qreal ascent_ = 0;
  qreal height_ = 0;
  int line_height_ = 0;
  QHash<char16_t, Glyph> glyphs_;
  // Reused by every Draw: the run hands its lists back before they are refilled.
  QList<quint32> indexes_;
  QList<QPointF> positions_;
  QGlyphRun run_;
};

// The frame of an edit box: two 1-pixel lines (skinned) or a sunken edge (not skinned), two
// pixels wide either way.
void DrawEditFrame(QPainter& painter, QRect area, const LookContext& look, bool disabled, bool read_only);

// An edit box the user can focus: the line edit inside the edit frame.
class EditBox final : public QWidget {
 public:
  EditBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent);
  QLineEdit* Edit() const { return edit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const LookContext& look_;
  const ControlTemplate& tmpl_;
  QLineEdit* edit_;
};

// An edit box that only shows its text, never focused and never edited: painted as a line
// edit in the edit frame shows it (placed, scrolled to its end when too long, clipped), and
// repainted only where its text changed. Its accessible interface is an editable text's.
class DisplayEditBox final : public QWidget {
  Q_OBJECT
 public:
  DisplayEditBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent);
  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  bool ReadOnly() const { return tmpl_.read_only; }
  // Where character `offset` is drawn, in the box's coordinates.
  QRect CharacterRect(int offset);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the line goes, as a line edit places it: the top left of its line box, less the
  // scroll, its ascent and width, and whether its glyphs are drawn alone (else `shaped`, laid
  // out here, draws it).
  struct Placement {
    QPoint top_left;
    qreal ascent = 0;
    qreal width = 0;
    bool drawable = false;
  };
  Placement Place(QTextLayout& shaped);
  // Inside the frame; and the line's room there, less the line edit's margins.
  QRect Inside() const;
  QRect LineArea() const;

  const LookContext& look_;
  const ControlTemplate& tmpl_;
  QString text_;
  // How far a text too long for the box is scrolled, kept from paint to paint as a line edit
  // keeps it.
  int scroll_ = 0;
  TextLine line_;
};

// The spin button of an edit box: an up arrow over a down arrow; each press (and each
// repeat while held) reports its direction.
class SpinButton final : public QWidget {
 public:
  SpinButton(const LookContext& look, QWidget* parent, std::function<void(bool up)> on_press);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Arrow;
  Arrow* up_;
  Arrow* down_;
};

// A label or a transparent label, painted: gradient or background colour (not for the
// transparent kind), then the caption.
class LabelBox final : public QWidget {
  Q_OBJECT
 public:
  LabelBox(const ControlTemplate& tmpl, QWidget* parent);
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const ControlTemplate& tmpl_;
  QString caption_;
  QImage gradient_;  // one row, stretched down at paint time
  TextLine line_;
};

class HyperlinkBox final : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(bool inside)> hover;
    std::function<void()> press;
  };
  HyperlinkBox(const ControlTemplate& tmpl, QWidget* parent, Callbacks callbacks);
  void SetLook(const QString& text, QColor colour);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  const ControlTemplate& tmpl_;
  Callbacks callbacks_;
  QString text_;
  QColor colour_;
};

class PictureBox final : public QWidget {
  Q_OBJECT
 public:
  PictureBox(const ControlTemplate& tmpl, QImage picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ControlTemplate& tmpl_;
  QImage picture_;
};

}  // namespace autoshutdown::ui::qt
