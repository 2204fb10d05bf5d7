// Draws the agent's three display images (woQRErr.bmp, QRPrmErr.bmp, MeasFail.bmp) into the
// current directory. Run once by hand when a pictogram changes; the bitmaps are kept in the
// repository. Build: cmake --build BUILD --target drawimages
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr int width = 240;
constexpr int height = 160;

// A stylised QR code: three finder squares and a fixed scatter of modules.
void drawQrCode(QPainter &p, const QRectF &box, const QColor &ink)
{
    const double m = box.width() / 21.0; // 21 modules, as a version-1 code
    auto module = [&](int x, int y) { p.fillRect(QRectF(box.x() + x * m, box.y() + y * m, m, m), ink); };
    auto finder = [&](int x, int y) {
        for (int i = 0; i < 7; ++i) {
            module(x + i, y);
            module(x + i, y + 6);
            module(x, y + i);
            module(x + 6, y + i);
        }
        for (int i = 2; i < 5; ++i)
            for (int j = 2; j < 5; ++j)
                module(x + i, y + j);
    };
    finder(0, 0);
    finder(14, 0);
    finder(0, 14);
    static const char *const data[] = {"10110", "01101", "11010", "00111", "10101", "01011", "11100"};
    for (int y = 8; y < 21; ++y)
        for (int x = 8; x < 21; ++x)
            if (data[(x * 3 + y) % 7][(x + y * 2) % 5] == '1')
                module(x, y);
    for (int i = 8; i < 13; i += 2) {
        module(i, 6);
        module(6, i);
    }
}

void drawCross(QPainter &p, const QPointF &centre, double size, const QColor &colour)
{
    p.setPen(QPen(colour, size / 5.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-size / 2, -size / 2), centre + QPointF(size / 2, size / 2));
    p.drawLine(centre + QPointF(size / 2, -size / 2), centre + QPointF(-size / 2, size / 2));
}

QImage canvas()
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image;
}

const QColor ink(30, 30, 30);
const QColor alarm(210, 30, 30);
const QColor caution(240, 180, 0);

// QR code not found: an empty dashed frame where the code should be, and a red cross.
QImage qrCodeMissing()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 4, Qt::DashLine));
    p.drawRect(QRectF(50, 20, 120, 120));
    p.setPen(QPen(QColor(170, 170, 170), 3));
    p.drawLine(QPointF(60, 80), QPointF(160, 80)); // the scan line that finds nothing
    drawCross(p, QPointF(185, 115), 50, alarm);
    return image;
}

// QR-code parameter error: a QR code with a warning triangle over its corner.
QImage qrCodeParameterError()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawQrCode(p, QRectF(30, 20, 120, 120), ink);
    const QPolygonF triangle({QPointF(180, 45), QPointF(230, 140), QPointF(130, 140)});
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(caution);
    p.drawPolygon(triangle);
    p.setPen(QPen(ink, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(180, 78), QPointF(180, 112));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(180, 128), 6, 6);
    return image;
}

// Measurement failure: a sheet of colour patches with a red cross over it.
QImage measurementFailure()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(40, 15, 160, 130));
    static const QColor patches[] = {QColor(0, 170, 230), QColor(230, 0, 130), QColor(250, 220, 0),
                                     QColor(40, 40, 40),  QColor(230, 60, 40),  QColor(60, 170, 70)};
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            p.setBrush(patches[(row * 4 + column) % 6]);
            p.drawRect(QRectF(55 + column * 35, 30 + row * 35, 28, 28));
        }
    drawCross(p, QPointF(120, 80), 100, alarm);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool ok = qrCodeMissing().save(QStringLiteral("woQRErr.bmp"), "BMP")
                    && qrCodeParameterError().save(QStringLiteral("QRPrmErr.bmp"), "BMP")
                    && measurementFailure().save(QStringLiteral("MeasFail.bmp"), "BMP");
    return ok ? 0 : 1;
}
