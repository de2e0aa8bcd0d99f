// Painting and small behaviours of the Qt widgets behind the control kinds; see qt_controls.h.
#include "ui/qt/qt_controls.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <QtWidgets/qdrawutil.h>

#include "services/text/codec.h"
#include "ui/look.h"

namespace autoshutdown::ui::qt {
namespace {

// Indicator of check boxes and radio buttons, and the gap before their text (as on Windows).
using skin_look::kIndicator;
using skin_look::kIndicatorGap;
constexpr int kGuiFontPixels = 12;

// A focus mark only once the keyboard has moved the focus, as Windows does.
bool ShowsFocus(const QWidget& widget) {
  return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor Darker(QColor colour, int by) {
  return QColor(std::max(colour.red() - by, 0), std::max(colour.green() - by, 0), std::max(colour.blue() - by, 0));
}

int BorderWidth(Border border) {
  switch (border) {
    case Border::kNone: return 0;
    case Border::kSunken: return 2;
    case Border::kRaisedFrame: return 3;
    case Border::kThin:
    case Border::kLine: return 1;
    case Border::kSunkenInRaised: return 5;
  }
  return 0;
}

QRect InsideBorder(QRect area, Border border) {
  const int width = BorderWidth(border);
  return area.adjusted(width, width, -width, -width);
}

// Draws a border style and returns the area inside it.
QRect DrawBorder(QPainter& painter, QRect area, Border border) {
  const QPalette palette = QApplication::palette();
  const auto raised_frame = [&](QRect r) {
    // A dialog frame: a raised edge and one line of button face, three pixels in all.
    qDrawWinPanel(&painter, r, palette, false);
    painter.setPen(ButtonFace());
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(2, 2, -3, -3));
    return InsideBorder(r, Border::kRaisedFrame);
  };
  switch (border) {
    case Border::kNone: return area;
    case Border::kSunken: qDrawWinPanel(&painter, area, palette, true); return InsideBorder(area, border);
    case Border::kRaisedFrame: return raised_frame(area);
    case Border::kThin: qDrawShadeRect(&painter, area, palette, true, 1, 0); return InsideBorder(area, border);
    case Border::kSunkenInRaised: {
      const QRect inner = raised_frame(area);
      qDrawWinPanel(&painter, inner, palette, true);
      return InsideBorder(inner, Border::kSunken);
    }
    case Border::kLine:
      painter.setPen(Qt::black);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(area.adjusted(0, 0, -1, -1));
      return InsideBorder(area, border);
  }
  return area;
}

void DrawFlatFrame(QPainter& painter, QRect area, QColor colour) {
  painter.setPen(colour);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
}

// A skinned push button's face and frame; a pressed one is a shade darker.
void DrawFlatButton(QPainter& painter, QRect area, bool pressed, QColor frame) {
  painter.fillRect(area, pressed ? Darker(ButtonFace(), skin_look::kPressedShade) : ButtonFace());
  DrawFlatFrame(painter, area, frame);
}

// The flat indicator of a check box or radio button in `box`.
void DrawFlatIndicator(QPainter& painter, QRect box, bool radio, bool checked, bool enabled, QColor frame) {
  const QColor mark = enabled ? QColor(Qt::black) : ToQColor(skin_look::kDisabledMark);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, radio);
  painter.setPen(frame);
  painter.setBrush(enabled ? WindowColour() : ButtonFace());
  if (radio) {
    painter.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    if (checked) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(mark);
      constexpr int inset = skin_look::kRadioDotInset;
      painter.drawEllipse(QRectF(box).adjusted(inset, inset, -inset, -inset));
    }
  } else {
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (checked) {
      painter.setPen(QPen(mark, skin_look::kCheckMarkWidth));
      QPolygon tick;
      for (const Point at : skin_look::kCheckMark) tick << box.topLeft() + QPoint(at.x, at.y);
      painter.drawPolyline(tick);
    }
  }
  painter.restore();
}

Colour ToColour(QColor colour) { return Rgb(colour.red(), colour.green(), colour.blue()); }

// The two 1-pixel lines of a skinned edit box around `area`.
void DrawSkinnedEditFrame(QPainter& painter, QRect area, const Skin& skin, bool disabled, bool read_only) {
  const EditFrame lines = SkinnedEditFrame(skin, disabled, read_only, ToColour(ButtonFace()), ToColour(WindowColour()));
  DrawFlatFrame(painter, area, ToQColor(lines.outer));
  DrawFlatFrame(painter, area.adjusted(1, 1, -1, -1), ToQColor(lines.inner));
}

Qt::Alignment HorizontalAlignmentOf(const ControlTemplate& tmpl) {
  return tmpl.align == HAlign::kCentre  ? Qt::AlignHCenter
         : tmpl.align == HAlign::kRight ? Qt::AlignRight
                                        : Qt::AlignLeft;
}

Qt::Alignment AlignmentOf(const ControlTemplate& tmpl) {
  return HorizontalAlignmentOf(tmpl) | (tmpl.valign == VAlign::kTop      ? Qt::AlignTop
                                        : tmpl.valign == VAlign::kBottom ? Qt::AlignBottom
                                                                         : Qt::AlignVCenter);
}

// The edit frame's width, and the room a line edit keeps on either side of its text.
constexpr int kEditFrame = 2;
constexpr int kLineEditMargin = 2;

// An edit box's colours: the template's background in every state, its text colour while
// enabled (disabled text keeps the platform's colour).
QPalette EditPalette(const ControlTemplate& tmpl, QPalette colours) {
  const QColor background = ToQColor(tmpl.background, WindowColour());
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, background);
  }
  colours.setColor(QPalette::Active, QPalette::Text, ToQColor(tmpl.text_colour, Qt::black));
  colours.setColor(QPalette::Inactive, QPalette::Text, ToQColor(tmpl.text_colour, Qt::black));
  return colours;
}

// Check boxes and radio buttons: the template's background behind everything, the
// indicator at the left, vertically centred, and the caption after it.
void PaintOption(QAbstractButton& button, const LookContext& look, const ControlTemplate& tmpl, bool radio) {
  QPainter painter(&button);
  const QRect area = button.rect();
  painter.fillRect(area, ToQColor(tmpl.background));
  const QRect box(0, (area.height() - kIndicator) / 2, kIndicator, kIndicator);
  const bool enabled = button.isEnabled();
  if (look.skin) {
    DrawFlatIndicator(painter, box, radio, button.isChecked(), enabled, ToQColor(look.skin->frame));
  } else {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = box;
    option.state |= button.isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (button.isDown()) option.state |= QStyle::State_Sunken;
    button.style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &option,
                                  &painter, &button);
  }
  const QRect text_area = area.adjusted(kIndicator + kIndicatorGap, 0, 0, 0);
  painter.setPen(enabled ? ToQColor(tmpl.text_colour)
                         : QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  painter.setFont(button.font());
  painter.drawText(text_area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button.text());
  if (ShowsFocus(button)) {
    painter.setPen(QPen(ToQColor(tmpl.text_colour), 1, Qt::DotLine));
    painter.drawRect(
        painter.boundingRect(text_area, Qt::AlignLeft | Qt::AlignVCenter, button.text()).adjusted(-1, 0, 0, -1) &
        area.adjusted(0, 0, -1, -1));
  }
}

class RadioAccessible final : public QAccessibleWidget {
 public:
  explicit RadioAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return qt_accStripAmp(Button()->text());
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Button()->isChecked();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && Button()->isEnabled()) Button()->click();
  }

 private:
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
  static QString qt_accStripAmp(QString text) { return text.remove(QLatin1Char('&')); }
};

// A display edit box reads as a line edit does: an editable text, read-only, whose text a
// screen reader can read in parts; it has no caret to move and no selection.
class DisplayEditAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit DisplayEditAccessible(DisplayEditBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Box()->Text();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = Box()->ReadOnly();
    state.editable = !Box()->ReadOnly();
    return state;
  }

  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return Box()->Text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Box()->Text().size()); }
  QRect characterRect(int offset) const override {
    const QRect local = Box()->CharacterRect(offset);
    return QRect(Box()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Box()->mapFromGlobal(point);
    for (int offset = 0; offset < characterCount(); ++offset) {
      if (Box()->CharacterRect(offset).contains(local)) return offset;
    }
    return -1;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  DisplayEditBox* Box() const { return static_cast<DisplayEditBox*>(widget()); }
};

// The painted widgets' accessible roles; their names are their accessible names.
QAccessibleInterface* PaintedAccessible(const QString& class_name, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (class_name == QLatin1String(RadioButton::staticMetaObject.className())) {
    return new RadioAccessible(static_cast<QAbstractButton*>(widget));
  }
  if (class_name == QLatin1String(DisplayEditBox::staticMetaObject.className())) {
    return new DisplayEditAccessible(static_cast<DisplayEditBox*>(widget));
  }
  if (class_name == QLatin1String(LabelBox::staticMetaObject.className())) {
    return new QAccessibleWidget(widget, QAccessible::StaticText);
  }
  if (class_name == QLatin1String(HyperlinkBox::staticMetaObject.className())) {
    return new QAccessibleWidget(widget, QAccessible::Link);
  }
  if (class_name == QLatin1String(PictureBox::staticMetaObject.className())) {
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  }
  return nullptr;
}

}  // namespace

QString ToQString(std::string_view gbk) { return QString::fromStdString(codec::GbkToUtf8(gbk)); }

QColor ButtonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }
QColor WindowColour() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }
QColor ToQColor(Colour colour, QColor default_colour) {
  if (colour == kDefaultColour) return default_colour;
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

QColor ToQColor(Colour colour) { return ToQColor(colour, ButtonFace()); }

QFont ToQFont(const Font& font) {
  // The layouts were drawn for 宋体, also the GUI font of a Chinese Windows, at 12 px: a
  // Latin glyph half as wide as a Chinese one. Where 宋体 itself is missing, AR PL UMing CN
  // (fonts-arphic-uming) has those metrics; any other face makes texts wider than their
  // boxes, so the desktop's own face comes last.
  static const QStringList song_faces{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                      QStringLiteral("AR PL UMing CN")};
  QFont result = QApplication::font();
  QStringList families = song_faces;
  if (font.face) families.prepend(ToQString(font.face));
  families.append(result.families().isEmpty() ? QStringList{result.family()} : result.families());
  families.removeDuplicates();
  result.setFamilies(families);
  result.setPixelSize(font.face ? std::max(font.height, 1) : kGuiFontPixels);
  result.setBold(font.face && font.bold);
  // Windows draws 宋体 without smoothing; smoothed, a Song face's thin strokes fade.
  if (song_faces.contains(QFontInfo(result).family())) result.setStyleStrategy(QFont::NoAntialias);
  return result;
}

QImage ToQImage(const ArgbImage& image) {
  if (image.empty()) return {};
  return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                QImage::Format_ARGB32)
      .copy();
}

void InstallAccessibleRoles() { QAccessible::installFactory(PaintedAccessible); }

// --- push button

void PushButton::paintEvent(QPaintEvent* event) {
  if (!look_.skin) return QPushButton::paintEvent(event);
  QPainter painter(this);
  const QRect area = rect();
  DrawFlatButton(painter, area, isDown(), ToQColor(look_.skin->frame));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.setFont(font());
  const QRect text_area = isDown() ? area.translated(1, 1) : area;
  painter.drawText(text_area, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  if (ShowsFocus(*this)) {
    painter.setPen(QPen(QColor(Qt::black), 1, Qt::DotLine));
    painter.drawRect(area.adjusted(3, 3, -4, -4));
  }
}

// --- check box, radio button

CheckBox::CheckBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent)
    : QCheckBox(parent), look_(look), tmpl_(tmpl) {}

void CheckBox::paintEvent(QPaintEvent*) { PaintOption(*this, look_, tmpl_, false); }

RadioButton::RadioButton(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent)
    : QRadioButton(parent), look_(look), tmpl_(tmpl) {
  setAutoExclusive(false);
}

void RadioButton::paintEvent(QPaintEvent*) { PaintOption(*this, look_, tmpl_, true); }

// --- group box

GroupBox::GroupBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent)
    : QGroupBox(parent), look_(look), tmpl_(tmpl) {}

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, ToQColor(tmpl_.background));
  const QFontMetrics metrics(font());
  const QRect frame = area.adjusted(0, metrics.height() / 2, 0, 0);
  if (look_.skin) {
    DrawFlatFrame(painter, frame, ToQColor(look_.skin->frame));
  } else {
    // The etched frame of a Windows group box.
    painter.setPen(Darker(ButtonFace(), 80));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(Qt::white);
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
  }
  if (title().isEmpty()) return;
  const int title_width = metrics.horizontalAdvance(title());
  const QRect title_area(skin_look::kGroupTitleLeft, 0, title_width + 2, metrics.height());
  painter.fillRect(title_area, ToQColor(tmpl_.background));
  painter.setPen(ToQColor(tmpl_.text_colour));
  painter.setFont(font());
  painter.drawText(title_area.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, title());
}

// --- edit box

void DrawEditFrame(QPainter& painter, QRect area, const LookContext& look, bool disabled, bool read_only) {
  if (look.skin) {
    DrawSkinnedEditFrame(painter, area, *look.skin, disabled, read_only);
  } else {
    DrawBorder(painter, area, Border::kSunken);
  }
}

EditBox::EditBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent)
    : QWidget(parent), look_(look), tmpl_(tmpl), edit_(new QLineEdit(this)) {
  edit_->setFrame(false);
  edit_->setReadOnly(tmpl.read_only);
  edit_->setFont(ToQFont(tmpl.font));
  edit_->setAlignment(HorizontalAlignmentOf(tmpl) | Qt::AlignVCenter);
  edit_->setPalette(EditPalette(tmpl, edit_->palette()));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void EditBox::resizeEvent(QResizeEvent*) { edit_->setGeometry(rect().adjusted(kEditFrame, kEditFrame, -kEditFrame, -kEditFrame)); }

void EditBox::paintEvent(QPaintEvent* event) {
  // Skinned, the box draws two lines around the line edit and nothing beneath it.
  if (look_.skin && edit_->geometry().contains(event->rect())) return;
  QPainter painter(this);
  if (!look_.skin) painter.fillRect(rect(), edit_->palette().color(QPalette::Base));
  DrawEditFrame(painter, rect(), look_, !isEnabled(), tmpl_.read_only);
}

DisplayEditBox::DisplayEditBox(const LookContext& look, const ControlTemplate& tmpl, QWidget* parent)
    : QWidget(parent), look_(look), tmpl_(tmpl) {
  setFocusPolicy(Qt::NoFocus);
  setFont(ToQFont(tmpl.font));
  setPalette(EditPalette(tmpl, palette()));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect DisplayEditBox::Inside() const { return rect().adjusted(kEditFrame, kEditFrame, -kEditFrame, -kEditFrame); }

QRect DisplayEditBox::LineArea() const { return Inside().adjusted(kLineEditMargin, 0, -kLineEditMargin, 0); }

void DisplayEditBox::SetText(const QString& text) {
  if (text == text_) return;
  // The clock box changes a digit or two a second: only those pixels are repainted. A text
  // too long for the box scrolls, and is repainted whole.
  const QRect area = LineArea();
  const QFont& font = this->font();
  const bool scrolls = line_.Width(font, text_) + 1 > area.width() || line_.Width(font, text) + 1 > area.width();
  const QRect changed = scrolls ? Inside() : line_.Changed(font, area, HorizontalAlignmentOf(tmpl_), text_, text);
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, text_, text);
    QAccessible::updateAccessibility(&event);
  }
  text_ = text;
  update(changed);
}

DisplayEditBox::Placement DisplayEditBox::Place(QTextLayout& shaped) {
  const QFont& font = this->font();
  const QFontMetrics metrics(font);
  Placement placement;
  if (const std::optional<qreal> width = line_.DrawableWidth(font, text_)) {
    placement = {{}, QFontMetricsF(font).ascent(), *width, true};
  } else {
    shaped.setFont(font);
    shaped.setText(text_);
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    shaped.setTextOption(option);
    shaped.beginLayout();
    const QTextLine line = shaped.createLine();
    shaped.endLayout();
    placement = {{}, line.ascent(), line.naturalTextWidth(), false};
  }
  // The rest is QLineEdit::paintEvent's arithmetic, integer divisions included, so that the
  // text stands on the pixel where a line edit puts it.
  int line_height = metrics.height();
  if (!placement.drawable || !line_.InkWithinLine(font, text_)) {
    line_height = std::max(metrics.boundingRect(text_).height(), line_height);
  }
  const QRect area = LineArea();
  const int top = area.y() + (area.height() - line_height + 1) / 2;
  const int used = qRound(placement.width) + 1;
  const int cursor = qRound(placement.width);  // a line edit's cursor stands after a text set
  if (used <= area.width()) {
    scroll_ = tmpl_.align == HAlign::kRight    ? used - area.width() + 1
              : tmpl_.align == HAlign::kCentre ? (used - area.width()) / 2
                                               : 0;
  } else if (cursor - scroll_ >= area.width()) {
    scroll_ = cursor - area.width() + 1;
  } else if (cursor - scroll_ < 0 && scroll_ < used) {
    scroll_ = cursor;
  } else if (used - scroll_ < area.width()) {
    scroll_ = used - area.width() + 1;
  } else {
    scroll_ = std::max(0, scroll_);
  }
  placement.top_left = QPoint(area.x() - scroll_, top - (qRound(placement.ascent) - metrics.ascent()));
  return placement;
}

void DisplayEditBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  const QRect inside = Inside();
  // A repaint of changed text (the clock's, each second) leaves the frame be.
  if (!inside.contains(event->rect())) DrawEditFrame(painter, rect(), look_, !isEnabled(), tmpl_.read_only);
  QTextLayout shaped;
  const Placement placement = Place(shaped);
  painter.setClipRect(inside);
  painter.setPen(palette().color(QPalette::Text));
  if (!placement.drawable) return shaped.draw(&painter, placement.top_left);
  line_.DrawFrom(painter, placement.top_left + QPointF(0, placement.ascent), text_, event->rect());
}

QRect DisplayEditBox::CharacterRect(int offset) {
  QTextLayout shaped;
  const Placement placement = Place(shaped);
  const QFont& font = this->font();
  const QStringView text(text_);
  const qreal left = placement.top_left.x() + line_.Width(font, text.left(offset));
  const qreal right = placement.top_left.x() + line_.Width(font, text.left(offset + 1));
  const QFontMetrics metrics(font);
  return QRect(QPoint(qFloor(left), placement.top_left.y()), QPoint(qCeil(right) - 1, placement.top_left.y() + metrics.height() - 1));
}

// --- a line of text that changes

const TextLine::Glyph& TextLine::GlyphOf(QChar c) {
  // constFind: a look-up that never detaches, on the path of every character drawn.
  const auto found = glyphs_.constFind(c.unicode());
  if (found != glyphs_.cend()) return *found;
  Glyph glyph;
  const QList<quint32> index = face_.glyphIndexesForString(QString(c));
  if (!index.isEmpty() && index.front() != 0) {
    glyph.index = index.front();
    glyph.advance = face_.advancesForGlyphIndexes(index).front().x();
  } else {
    glyph.advance = QFontMetricsF(font_).horizontalAdvance(c);
  }
  const QRect ink = QFontMetrics(font_).boundingRect(QString(c));
  glyph.ink_top = ink.top();
  glyph.ink_bottom = ink.top() + ink.height();
  return *glyphs_.insert(c.unicode(), glyph);
}

void TextLine::Use(const QFont& font) {
  if (font == font_ && face_.isValid()) return;
  font_ = font;
  // The face a character is drawn with unless the font's own lacks it.
  face_ = QRawFont::fromFont(font);
  const QFontMetricsF metrics(font);
  ascent_ = metrics.ascent();
  height_ = metrics.ascent() + metrics.descent();
  line_height_ = QFontMetrics(font).height();
  glyphs_.clear();
}

qreal TextLine::Width(const QFont& font, QStringView text) {
  Use(font);
  qreal width = 0;
  for (const QChar c : text) width += GlyphOf(c).advance;
  return width;
}

qreal TextLine::Start(QRect area, Qt::Alignment alignment, qreal width) const {
  qreal start = area.left();
  if (alignment & Qt::AlignHCenter) start += (area.width() - width) / 2;
  if (alignment & Qt::AlignRight) start += area.width() - width;
  return start;
}

QRect TextLine::Changed(const QFont& font, QRect area, Qt::Alignment alignment, const QString& before,
                        const QString& after) {
  const auto is_surrogate = [](QChar c) { return c.isSurrogate(); };
  if (std::any_of(before.begin(), before.end(), is_surrogate) ||
      std::any_of(after.begin(), after.end(), is_surrogate)) {
    return area;
  }
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  if (head == before.size() && head == after.size()) return {};
  qsizetype tail = 0;
  while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  struct Span {
    qreal start, end;
  };
  const auto span = [&](const QString& text) {
    const qreal width = Width(font, text);
    const qreal start = Start(area, alignment, width);
    return Span{start, start + width};
  };
  const Span old_line = span(before), new_line = span(after);
  // The common head stays put only where the line starts at the same place, the common tail
  // only where it ends there (centred or right-aligned text moves as its width changes).
  qreal from = std::min(old_line.start, new_line.start);
  if (old_line.start == new_line.start) from += Width(font, QStringView(before).left(head));
  qreal to = std::max(old_line.end, new_line.end);
  if (old_line.end == new_line.end) to -= Width(font, QStringView(before).right(tail));
  // Room for glyphs that overhang their advance, and for the layout's own rounding.
  constexpr int kOverhang = 4;
  return QRect(QPoint(qFloor(from) - kOverhang, area.top()), QPoint(qCeil(to) + kOverhang, area.bottom()));
}

std::optional<qreal> TextLine::DrawableWidth(const QFont& font, const QString& text) {
  Use(font);
  if (!face_.isValid()) return std::nullopt;
  qreal width = 0;
  for (const QChar c : text) {
    const QChar::Direction direction = c.direction();
    const Glyph& glyph = GlyphOf(c);
    if (glyph.index == 0 || c.isSurrogate() || c.isMark() || direction == QChar::DirR || direction == QChar::DirAL) {
      return std::nullopt;
    }
    width += glyph.advance;
  }
  return width;
}

bool TextLine::InkWithinLine(const QFont& font, const QString& text) {
  Use(font);
  // A line's ink is measured from its highest glyph top to its lowest glyph bottom, or to the
  // baseline if none reaches below it.
  int top = 0;
  int bottom = 0;
  for (const QChar c : text) {
    const Glyph& glyph = GlyphOf(c);
    top = std::min(top, glyph.ink_top);
    bottom = std::max(bottom, glyph.ink_bottom);
  }
  return bottom - top <= line_height_;
}

bool TextLine::Draw(QPainter& painter, const QFont& font, QRect area, Qt::Alignment alignment, const QString& text,
                    QRect dirty) {
  const std::optional<qreal> width = DrawableWidth(font, text);
  if (!width) return false;
  // Placed as QPainter::drawText places one line: its height is the face's ascent and descent.
  qreal top = area.top();
  if (alignment & Qt::AlignBottom) top += area.height() - height_;
  if (alignment & Qt::AlignVCenter) top += (area.height() - height_) / 2;
  DrawFrom(painter, QPointF(Start(area, alignment, *width), top + ascent_), text, dirty);
  return true;
}

void TextLine::DrawFrom(QPainter& painter, QPointF origin, const QString& text, QRect dirty) {
  constexpr int kOverhang = 4;  // a glyph may reach a little beyond its advance
  run_.clear();
  indexes_.clear();
  positions_.clear();
  qreal x = origin.x();
  for (const QChar c : text) {
    const Glyph& glyph = GlyphOf(c);
    if (x + glyph.advance + kOverhang >= dirty.left() && x - kOverhang <= dirty.right() + 1) {
      indexes_.append(glyph.index);
      positions_.append(QPointF(x, 0));
    }
    x += glyph.advance;
  }
  if (indexes_.isEmpty()) return;
  run_.setRawFont(face_);
  run_.setGlyphIndexes(indexes_);
  run_.setPositions(positions_);
  painter.drawGlyphRun(QPointF(0, origin.y()), run_);
}

// --- spin button

class SpinButton::Arrow final : public QAbstractButton {
 public:
  Arrow(const LookContext& look, bool up, QWidget* parent) : QAbstractButton(parent), look_(look), up_(up) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRepeat(true);
    setAccessibleName(up ? QStringLiteral("增加") : QStringLiteral("减少"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = rect();
    if (look_.skin) {
      painter.fillRect(area, isDown() ? Darker(ButtonFace(), skin_look::kPressedShade) : ButtonFace());
      DrawFlatFrame(painter, area, ToQColor(look_.skin->frame));
    } else {
      qDrawWinButton(&painter, area, palette(), isDown(), nullptr);
    }
    // A small solid triangle in the middle.
    const QPoint centre = area.center() + (isDown() ? QPoint(1, 1) : QPoint());
    const int half = std::max(std::min(area.width(), area.height()) / 4, 2);
    const int dir = up_ ? -1 : 1;
    const QPolygon triangle({centre + QPoint(-half, -dir * half / 2), centre + QPoint(half, -dir * half / 2),
                             centre + QPoint(0, dir * (half - half / 2))});
    const QColor mark = isEnabled() ? QColor(Qt::black) : QColor(160, 160, 160);
    painter.setPen(mark);
    painter.setBrush(mark);
    painter.drawPolygon(triangle);
  }

 private:
  const LookContext& look_;
  bool up_;
};

SpinButton::SpinButton(const LookContext& look, QWidget* parent, std::function<void(bool up)> on_press)
    : QWidget(parent), up_(new Arrow(look, true, this)), down_(new Arrow(look, false, this)) {
  QObject::connect(up_, &QAbstractButton::pressed, this, [on_press] { on_press(true); });
  QObject::connect(down_, &QAbstractButton::pressed, this, [on_press] { on_press(false); });
}

void SpinButton::resizeEvent(QResizeEvent*) {
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

// --- label

LabelBox::LabelBox(const ControlTemplate& tmpl, QWidget* parent) : QWidget(parent), tmpl_(tmpl) {
  // A label paints all of itself; a transparent one lets its parent show through.
  if (tmpl.kind == ControlKind::kLabel) setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(ToQFont(tmpl.font));
}

void LabelBox::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  // A line of text repaints only where it changed (the date-time label, once a second).
  const QRect changed = tmpl_.word_wrap ? rect()
                                        : line_.Changed(font(), InsideBorder(rect(), tmpl_.border), AlignmentOf(tmpl_),
                                                        caption_, caption);
  caption_ = caption;
  setAccessibleName(caption);
  update(changed);
}

void LabelBox::resizeEvent(QResizeEvent*) {
  const std::span<const Colour> colours = LabelGradient(tmpl_);
  if (colours.empty() || width() <= 0) {
    gradient_ = QImage();
    return;
  }
  gradient_ = QImage(width(), 1, QImage::Format_RGB32);
  for (int x = 0; x < width(); ++x) {
    const Colour c = GradientColourAt(colours, x, width());
    gradient_.setPixel(x, 0, qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
  }
}

void LabelBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (tmpl_.kind == ControlKind::kLabel) {
    if (!gradient_.isNull()) {
      painter.drawImage(rect(), gradient_);
    } else {
      painter.fillRect(rect(), ToQColor(tmpl_.background));
    }
  }
  const QRect area = DrawBorder(painter, rect(), tmpl_.border);
  painter.setPen(ToQColor(tmpl_.text_colour, Qt::black));
  const Qt::Alignment flags = AlignmentOf(tmpl_);
  if (!tmpl_.word_wrap && line_.Draw(painter, font(), area, flags, caption_, event->rect())) return;
  int text_flags = static_cast<int>(flags);
  if (tmpl_.word_wrap) text_flags = (text_flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop | Qt::TextWordWrap;
  painter.drawText(area, text_flags | Qt::TextDontClip, caption_);
}

// --- hyperlink box

HyperlinkBox::HyperlinkBox(const ControlTemplate& tmpl, QWidget* parent, Callbacks callbacks)
    : QWidget(parent), tmpl_(tmpl), callbacks_(std::move(callbacks)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(ToQFont(tmpl.font));
  setAccessibleDescription(ToQString(tmpl.address).trimmed());
}

void HyperlinkBox::SetLook(const QString& text, QColor colour) {
  if (text == text_ && colour == colour_) return;
  text_ = text;
  colour_ = colour;
  setAccessibleName(text.trimmed());
  update();
}

void HyperlinkBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(tmpl_.background));
  const QRect area = DrawBorder(painter, rect(), tmpl_.border);
  painter.setClipRect(area);
  painter.setPen(colour_);
  // One line centred both ways; a longer text shows its middle, cut at the edges.
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
}

void HyperlinkBox::enterEvent(QEnterEvent*) { callbacks_.hover(true); }
void HyperlinkBox::leaveEvent(QEvent*) { callbacks_.hover(false); }

void HyperlinkBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) callbacks_.press();
}

// --- picture box

PictureBox::PictureBox(const ControlTemplate& tmpl, QImage picture, QWidget* parent)
    : QWidget(parent), tmpl_(tmpl), picture_(std::move(picture)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(tmpl_.background));
  const QRect area = DrawBorder(painter, rect(), tmpl_.border);
  if (picture_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(area, picture_);
}

// --- the skin on every other widget of the thread

SkinStyle* SkinStyle::Installed() {
  if (auto* ours = dynamic_cast<SkinStyle*>(QApplication::style())) return ours;
  auto* style = new SkinStyle;
  QApplication::setStyle(style);  // the application owns it
  return style;
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (!skin_) return QProxyStyle::drawPrimitive(element, option, painter, widget);
  const QColor frame = ToQColor(skin_->frame);
  const bool enabled = option->state & State_Enabled;
  switch (element) {
    case PE_PanelButtonCommand:
      return DrawFlatButton(*painter, option->rect, option->state & (State_Sunken | State_On), frame);
    case PE_FrameDefaultButton: return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
      const int side = std::min({option->rect.width(), option->rect.height(), kIndicator});
      const QRect box(option->rect.topLeft() + QPoint(0, (option->rect.height() - side) / 2), QSize(side, side));
      return DrawFlatIndicator(*painter, box, element == PE_IndicatorRadioButton, option->state & State_On, enabled,
                               frame);
    }
    case PE_PanelLineEdit: {
      // A line edit without a frame (inside our own edit boxes, or a combo box's) keeps the
      // platform's drawing.
      const auto* panel = qstyleoption_cast<const QStyleOptionFrame*>(option);
      if (!panel || panel->lineWidth <= 0) break;
      painter->fillRect(option->rect, option->palette.color(QPalette::Base));
      return DrawSkinnedEditFrame(*painter, option->rect, *skin_, !enabled, option->state & State_ReadOnly);
    }
    case PE_FrameGroupBox: return DrawFlatFrame(*painter, option->rect, frame);
    default: break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (!skin_ || (control != CC_ComboBox && control != CC_SpinBox)) return;
  // Combo boxes and spin boxes keep the platform's arrows inside the skin's edit frame.
  DrawSkinnedEditFrame(*painter, option->rect, *skin_, !(option->state & State_Enabled), false);
}

}  // namespace autoshutdown::ui::qt
