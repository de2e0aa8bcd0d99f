// Every text of both windows, drawn in the fonts the Qt backend picks, takes the room it takes
// with 宋体 on Windows: what fits there fits here, and what Windows cuts is cut by as much.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "services/text/codec.h"
#include "ui/look.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_font_pages.h"
#include "ui/templates/description_window.h"
#include "ui/templates/main_window.h"

namespace autoshutdown::ui::qt {
namespace {

namespace mw = templates::main_window;

// 宋体's advances on Windows: a Chinese character (two GBK bytes) is as wide as the font is
// high, every single-byte character half as wide; GDI's simulated bold adds a pixel to each.
int WindowsWidth(std::string_view gbk, const Font& font) {
  const int height = font.face ? font.height : 12;
  const bool bold = font.face && font.bold;
  int width = 0;
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const bool wide = static_cast<unsigned char>(gbk[i]) >= 0x80;
    width += (wide ? height : height / 2) + (bold ? 1 : 0);
    if (wide) ++i;
  }
  return width;
}

// The width a kind leaves to its text inside the control's box.
int TextRoom(const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton: return control.width - 16;  // the box or circle and its gap
    case ControlKind::kEditBox:
    case ControlKind::kButton: return control.width - 6;     // frame and margins
    case ControlKind::kHyperlink: return control.width - 6;  // the raised dialog frame
    case ControlKind::kGroupBox: return control.width - 16;  // the title starts 8 in
    default: return control.width;
  }
}

struct Sample {
  std::string where;
  const ControlTemplate* control;
  std::string text;  // GBK
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (const WindowTemplate* window : {&templates::MainWindow(), &templates::DescriptionWindow()}) {
    for (const ControlTemplate& control : window->controls) {
      const std::string text = control.kind == ControlKind::kHyperlink ? control.address : control.text;
      if (!text.empty()) samples.push_back({control.name, &control, text});
    }
  }
  // Texts the clock writes, at their widest: the date line and the clock boxes.
  const auto& main = templates::MainWindow().controls;
  const std::string date_line = codec::Utf8ToGbk("北京时间：2026年12月28日23时59分59秒");
  const std::string clock = codec::Utf8ToGbk("23时59分59秒");
  samples.push_back({"标签7 clock", &main[mw::标签7], date_line});
  samples.push_back({"编辑框3 clock", &main[mw::编辑框3], clock});
  samples.push_back({"编辑框7 target", &main[mw::编辑框7], clock});
  return samples;
}

TEST(QtFontTest, TheTemplatesFontsResolveToAFaceWith宋体Metrics) {
  const auto& main = templates::MainWindow().controls;
  // The GUI font, 宋体 12 px bold and 24 px bold.
  for (const Font& font : {main[mw::标签7].font, main[mw::标签10].font, main[mw::编辑框4].font}) {
    const QFont chosen = ToQFont(font);
    const QFontMetrics metrics(chosen);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("0")) * 2, metrics.horizontalAdvance(QStringLiteral("时")))
        << QFontInfo(chosen).family().toStdString() << " at " << chosen.pixelSize() << " px";
    EXPECT_EQ(chosen.pixelSize(), font.face ? font.height : 12);
  }
}

TEST(QtFontTest, EveryTextFitsItsBoxAsOnWindowsOrIsCutAlike) {
  for (const Sample& sample : Samples()) {
    const ControlTemplate& control = *sample.control;
    const std::string utf8 = codec::GbkToUtf8(sample.text);
    const QString text = QString::fromStdString(utf8);
    SCOPED_TRACE(sample.where + ": " + utf8);
    const int windows = WindowsWidth(sample.text, control.font);
    const int here = QFontMetrics(ToQFont(control.font)).horizontalAdvance(text);
    const int room = TextRoom(control);
    // 标签8 wraps its lines: it only must not need more of them than on Windows.
    if (control.word_wrap) {
      EXPECT_EQ((here + room - 1) / room, (windows + room - 1) / room);
      continue;
    }
    EXPECT_EQ(here <= room, windows <= room) << here << " px here, " << windows << " on Windows, room " << room;
    // Not wider than on Windows, and narrower at most by the simulated bold's extra pixels.
    const int bold_slack = control.font.face && control.font.bold ? static_cast<int>(text.size()) : 0;
    EXPECT_LE(here, windows + 1);
    EXPECT_GE(here, windows - bold_slack - 1);
  }
}

// The labels draw their line glyph by glyph, from advances looked up once: pixel for pixel
// what QPainter::drawText draws, in every font and alignment of the templates.
TEST(QtFontTest, ALineDrawnGlyphByGlyphShowsWhatDrawTextShows) {
  const auto draw = [](const ControlTemplate& control, const std::function<void(QPainter&, QRect)>& paint) {
    QImage image(control.width + 48, control.height + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(ToQFont(control.font));
    painter.setPen(Qt::black);
    paint(painter, QRect(24, 4, control.width, control.height));
    return image;
  };
  for (const Sample& sample : Samples()) {
    if (sample.control->word_wrap) continue;
    const QString text = QString::fromStdString(codec::GbkToUtf8(sample.text));
    for (const Qt::Alignment alignment : {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignHCenter | Qt::AlignVCenter,
                                          Qt::AlignRight | Qt::AlignBottom, Qt::AlignLeft | Qt::AlignTop}) {
      SCOPED_TRACE(sample.where + ": " + text.toStdString() + ", alignment " + std::to_string(alignment));
      TextLine line;
      bool drawn = false;
      const QImage glyphs = draw(*sample.control, [&](QPainter& painter, QRect area) {
        drawn = line.Draw(painter, painter.font(), area, alignment, text,
                          QRect(0, 0, painter.device()->width(), painter.device()->height()));
      });
      const QImage shaped = draw(*sample.control, [&](QPainter& painter, QRect area) {
        painter.drawText(area, static_cast<int>(alignment) | Qt::TextDontClip, text);
      });
      EXPECT_TRUE(drawn);
      EXPECT_EQ(glyphs, shaped);
    }
  }
}

// Only the glyphs that reach into the part being repainted are drawn; a text the face cannot
// draw by itself is left to QPainter::drawText.
TEST(QtFontTest, ALineDrawsOnlyWhereAskedAndLeavesShapingToDrawText) {
  const ControlTemplate& label = templates::MainWindow().controls[mw::标签7];
  const QFont font = ToQFont(label.font);
  const QRect area(0, 0, label.width, label.height);
  TextLine line;
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QString text = QStringLiteral("北京时间：2026年12月28日23时59分59秒");
    const qreal last_digit = line.Width(font, text) - line.Width(font, QStringLiteral("9秒"));
    ASSERT_TRUE(line.Draw(painter, font, area, Qt::AlignLeft | Qt::AlignVCenter, text,
                          QRect(qCeil(last_digit), 0, 6, area.height())));
  }
  const auto inked = [&](int from, int to) {
    for (int x = from; x < to; ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(inked(0, 150));  // "北京时间：2026年…" was not asked for
  EXPECT_TRUE(inked(150, image.width()));
  QPainter painter(&image);
  for (const QString& text : {QStringLiteral("ab\u05D0"), QStringLiteral("e\u0301"), QStringLiteral("\U0001F600")}) {
    EXPECT_FALSE(line.Draw(painter, font, area, Qt::AlignLeft, text, area)) << text.toStdString();
  }
}

// Resident kilobytes of the mappings that `counted` picks by their start and file, from
// /proc/self/smaps.
int ResidentKb(const std::function<bool(std::uintptr_t start, const std::string& path)>& counted) {
  std::ifstream smaps("/proc/self/smaps");
  int total = 0;
  bool in = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "Rss:") {
      int kb = 0;
      fields >> kb;
      if (in) total += kb;
    } else if (const auto dash = first.find('-'); dash != std::string::npos && first.back() != ':') {
      std::string permissions, offset, device, inode, path;
      fields >> permissions >> offset >> device >> inode >> path;
      in = counted(std::stoull(first.substr(0, dash), nullptr, 16), path);
    }
  }
  return total;
}

int FontFilesResidentKb() {
  return ResidentKb([](std::uintptr_t, const std::string& path) {
    return path.ends_with(".ttc") || path.ends_with(".ttf") || path.ends_with(".otf");
  });
}

int MappingResidentKb(const void* start) {
  return ResidentKb(
      [start](std::uintptr_t at, const std::string&) { return at == reinterpret_cast<std::uintptr_t>(start); });
}

QImage Drawn(const QFont& font, const QString& text) {
  QImage image(300, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
  return image;
}

// The pages of the font file read for the glyphs drawn go, and texts draw as before: from Qt's
// glyph cache, and read from the file again by a font engine made afterwards.
TEST(QtFontTest, ReleasedFontPagesLeaveTextsDrawnAsBefore) {
  const QFont font = ToQFont(templates::MainWindow().controls[mw::标签7].font);
  QFont same_face = font;  // another engine: the strategy is part of its key
  same_face.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
  const QString text = QStringLiteral("北京时间：2026年12月28日23时59分59秒");
  const QImage before = Drawn(font, text);
  ASSERT_GT(FontFilesResidentKb(), 0);
  ReleaseFontPages();
  EXPECT_EQ(FontFilesResidentKb(), 0);
  EXPECT_TRUE(Drawn(same_face, text) == before);
  EXPECT_GT(FontFilesResidentKb(), 0) << "the glyphs were not read from the file again";
  EXPECT_TRUE(Drawn(font, text) == before);
}

// Only read-only mappings of font files lose their pages: a font file mapped for writing may
// hold the program's own bytes, and other files are not read glyph by glyph.
TEST(QtFontTest, ReleasingFontPagesLeavesOtherMappingsAlone) {
  char folder_template[] = "/tmp/font-pages-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  constexpr std::size_t kSize = 256 * 1024;
  const std::string bytes(kSize, 'f');
  struct Mapped {
    const char* name;
    int protection;
    char* at = nullptr;
  };
  Mapped files[] = {{"read.ttf", PROT_READ},
                    {"READ.OTC", PROT_READ},
                    {"written.ttf", PROT_READ | PROT_WRITE},
                    {"other.dat", PROT_READ}};
  for (Mapped& file : files) {
    const std::string path = folder + "/" + file.name;
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* at = mmap(nullptr, kSize, file.protection, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(at, MAP_FAILED);
    file.at = static_cast<char*>(at);
    for (std::size_t i = 0; i < kSize; i += 4096) ASSERT_EQ(file.at[i], 'f');
  }
  files[2].at[0] = 'w';  // the program's own byte, in a private copy of the page

  ReleaseFontPages();
  EXPECT_EQ(MappingResidentKb(files[0].at), 0);
  EXPECT_EQ(MappingResidentKb(files[1].at), 0);
  EXPECT_EQ(MappingResidentKb(files[2].at), static_cast<int>(kSize / 1024));
  EXPECT_EQ(MappingResidentKb(files[3].at), static_cast<int>(kSize / 1024));
  EXPECT_EQ(files[2].at[0], 'w');
  for (const Mapped& file : files) {
    EXPECT_EQ(std::string(file.at + 1, kSize - 1), bytes.substr(1)) << file.name;
    munmap(file.at, kSize);
    unlink((folder + "/" + file.name).c_str());
  }
  rmdir(folder.c_str());
}

// The boxes that only show a text (the clock, the target, the ringtone path) paint it as the
// line edit of a focusable edit box shows it, pixel for pixel: frame and skin, colours,
// disabled or not, placed alike, and a path too long for its box scrolled to its end and cut
// alike, through a run of texts (a line edit keeps its scroll from one text to the next).
TEST(QtFontTest, ABoxThatOnlyShowsItsTextShowsWhatALineEditShows) {
  const auto& main = templates::MainWindow().controls;
  const std::string long_path = "/home/user/音乐/a rather long folder of ringtones/and one more below it/";
  const std::vector<std::string> clock_texts = {"08时29分58秒", "08时29分59秒", "08时30分00秒", "23时59分59秒", "",
                                                "00时00分00秒"};
  const std::vector<std::string> paths = {
      "/tmp/a.mp3",
      long_path + "铃声_the_morning_alarm.mp3",
      long_path + "铃声_the_morning_alarm_that_rings_longer.mp3",  // longer still
      long_path + "铃.mp3",                                          // shorter, still too long
      "/tmp/铃声Å.mp3",
      "/tmp/\U0001F514 bell.mp3",  // a glyph from another face: shaped
      long_path + "\U0001F514.mp3",
      "",
  };
  struct Case {
    mw::Control box;
    const std::vector<std::string>* texts;
  };
  QWidget window;
  for (const std::optional<Skin> skin : {SkinForScheme(3), std::optional<Skin>()}) {
    SkinStyle::Installed()->SetSkin(skin);
    const LookContext look{skin};
    for (const Case& c : {Case{mw::编辑框3, &clock_texts}, Case{mw::编辑框7, &clock_texts}, Case{mw::编辑框1, &paths}}) {
      const ControlTemplate& tmpl = main[c.box];
      for (const bool enabled : {false, true}) {
        EditBox line_edit(look, tmpl, &window);
        DisplayEditBox shown(look, tmpl, &window);
        for (QWidget* box : {static_cast<QWidget*>(&line_edit), static_cast<QWidget*>(&shown)}) {
          box->setGeometry(0, 0, tmpl.width, tmpl.height);
          box->setFont(ToQFont(tmpl.font));
          box->setEnabled(enabled);
        }
        for (const std::string& utf8 : *c.texts) {
          SCOPED_TRACE(std::string(tmpl.name) + (skin ? " skinned" : "") + (enabled ? " enabled: " : ": ") + utf8);
          const QString text = QString::fromStdString(utf8);
          line_edit.Edit()->setText(text);
          shown.SetText(text);
          EXPECT_EQ(shown.grab().toImage(), line_edit.grab().toImage());
        }
      }
    }
  }
  SkinStyle::Installed()->SetSkin(std::nullopt);
}

}  // namespace
}  // namespace autoshutdown::ui::qt

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
