// Renders the program's own icon (icon 128) as a PNG of the size asked for,
// for the icon theme: render-icon SIZE OUT.png. Each target pixel is the
// area-weighted mean of the source pixels it covers, with premultiplied alpha,
// so whole multiples of the drawing stay crisp and smaller sizes keep its lines.

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "res/Resources.h"

namespace {

QImage Resample(const QImage& source, int size) {
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    const double sx = double(src.width()) / size, sy = double(src.height()) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            double sum[4] = {0, 0, 0, 0};
            for (int j = int(y0); j < src.height() && j < y1; ++j) {
                const double h = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
                for (int i = int(x0); i < src.width() && i < x1; ++i) {
                    const double w = (std::min<double>(i + 1, x1) - std::max<double>(i, x0)) * h;
                    const QRgb p = src.pixel(i, j);
                    sum[0] += w * qAlpha(p);
                    sum[1] += w * qRed(p);
                    sum[2] += w * qGreen(p);
                    sum[3] += w * qBlue(p);
                }
            }
            const double area = sx * sy;
            auto channel = [&](int k) { return int(sum[k] / area + 0.5); };
            out.setPixel(x, y, qRgba(channel(1), channel(2), channel(3), channel(0)));
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render-icon SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const char* const* xpm = res::IconXpm(IDR_MAINFRAME);
    if (size < 1 || size > 1024 || !xpm) {
        std::fprintf(stderr, "render-icon: bad size %s\n", argv[1]);
        return 2;
    }
    const QImage icon(xpm);
    if (icon.isNull() || !Resample(icon, size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
