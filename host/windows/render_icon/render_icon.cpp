// Renders the logo into the Windows icon file of the program: one PNG image
// per size, the form Windows has read since Vista.
// Usage: render_icon LOGO.svg OUT.ico

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int sizes[] = { 16, 32, 48, 256 };

QByteArray png(QSvgRenderer &logo, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    logo.render(&painter);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void append16(QByteArray &out, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

void append32(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

// The icon directory, one 16-byte entry per image, then the images.
QByteArray icon(QSvgRenderer &logo)
{
    constexpr int count = int(std::size(sizes));
    QByteArray out;
    append16(out, 0);
    append16(out, 1); // an icon, not a cursor
    append16(out, count);
    QByteArray images;
    quint32 offset = 6 + 16 * count;
    for (const int size : sizes) {
        const QByteArray image = png(logo, size);
        out.append(char(size % 256)); // 0 stands for 256
        out.append(char(size % 256));
        out.append(char(0)); // no palette
        out.append(char(0));
        append16(out, 1); // planes
        append16(out, 32); // bits per pixel
        append32(out, quint32(image.size()));
        append32(out, offset);
        offset += quint32(image.size());
        images += image;
    }
    return out + images;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon LOGO.svg OUT.ico\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QSvgRenderer logo(QString::fromLocal8Bit(argv[1]));
    if (!logo.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(icon(logo)) < 0 || !out.flush()) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
