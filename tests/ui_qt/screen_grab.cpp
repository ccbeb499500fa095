// Takes a picture of the whole screen of the X display in $DISPLAY once something is on it,
// and saves it as PNG. Exit status: 0 saved a picture with content, 1 the screen stayed blank,
// 2 usage or save error.
//
// Usage: screen_grab OUTPUT.png [SECONDS [X Y WIDTH HEIGHT]]
//   SECONDS: how long to wait for content (default 20); X Y WIDTH HEIGHT: keep only that part.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// A grey camera picture has dozens of levels; an empty X screen has one colour.
constexpr std::size_t ColoursOfAPicture = 32;

std::size_t DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [SECONDS [X Y WIDTH HEIGHT]]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const QRect part = argc == 7 ? QRect(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                       std::atoi(argv[6]))
                               : QRect();
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "screen_grab: no screen\n");
    return 2;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  QImage picture;
  do {
    QThread::msleep(250);
    picture = screen->grabWindow(0).toImage();
    if (part.isValid()) picture = picture.copy(part);
  } while (DistinctColours(picture) < ColoursOfAPicture &&
           std::chrono::steady_clock::now() < deadline);
  if (!picture.save(QString::fromStdString(output), "PNG")) {
    std::fprintf(stderr, "screen_grab: cannot write %s\n", output.c_str());
    return 2;
  }
  const std::size_t colours = DistinctColours(picture);
  std::printf("screen_grab: %s, %dx%d, %zu colours\n", output.c_str(), picture.width(),
              picture.height(), colours);
  return colours >= ColoursOfAPicture ? 0 : 1;
}
