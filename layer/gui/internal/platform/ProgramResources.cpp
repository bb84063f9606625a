// The manifest and the icon, decoded from the executable's resources.
#include "gui/internal/platform/ProgramResources.h"

#include "core/Resources.h"

#include <QByteArray>
#include <QPixmap>
#include <QXmlStreamReader>

#include <cstring>

bool ManifestAsksForThemedControls()
{
    const auto manifest = FindResource("MANIFEST");
    if (!manifest)
        return false;
    QXmlStreamReader xml(
        QByteArray(reinterpret_cast<const char*>(manifest->data()), static_cast<qsizetype>(manifest->size())));
    // A manifest can also carry an assemblyIdentity for the program itself, so only one inside a
    // dependentAssembly element counts.
    bool inDependency = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("dependentAssembly"))
            inDependency = true;
        else if (xml.isEndElement() && xml.name() == QLatin1String("dependentAssembly"))
            inDependency = false;
        else if (inDependency && xml.isStartElement() && xml.name() == QLatin1String("assemblyIdentity")) {
            const auto attributes = xml.attributes();
            if (attributes.value("name") == QLatin1String("Microsoft.Windows.Common-Controls") &&
                attributes.value("version").startsWith(QLatin1String("6.")))
                return true;
        }
    }
    // Malformed XML ends up here too, because the reader reports its end after an error.
    return false;
}

namespace {
// Assembles a little-endian number from its highest byte down: 28 01 gives 0x0128. The caller
// checks the bounds, and `bytes` is at most 4.
std::uint32_t ReadLE(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
}  // namespace

QImage DecodeIcon(std::span<const std::uint8_t> ico)
{
    // 22 bytes are the 6-byte file header plus the first 16-byte directory entry, whose size and
    // offset fields are read next.
    if (ico.size() < 22 || ReadLE(ico.data(), 2) != 0 || ReadLE(ico.data() + 2, 2) != 1 ||
        ReadLE(ico.data() + 4, 2) < 1)
        return {};
    const std::uint32_t size = ReadLE(ico.data() + 14, 4), offset = ReadLE(ico.data() + 18, 4);
    // Subtracting after the first test avoids the wrap that `offset + size` could have in 32 bits.
    if (offset > ico.size() || size > ico.size() - offset)
        return {};
    const std::uint8_t* image = ico.data() + offset;
    if (size >= 8 && std::memcmp(image, "\x89PNG", 4) == 0)
        return QImage::fromData(image, static_cast<int>(size), "PNG");
    if (size < 40 || ReadLE(image, 4) < 40 || ReadLE(image + 14, 2) != 32)
        return {};
    const int width = static_cast<int>(ReadLE(image + 4, 4));
    const int height = static_cast<int>(ReadLE(image + 8, 4)) / 2;  // colour plus mask
    const std::uint32_t header = ReadLE(image, 4);
    // A top-down bitmap has a negative height and is refused here. The 256 limit and the 64-bit
    // sum keep the size test from overflowing.
    if (width <= 0 || height <= 0 || width > 256 || height > 256 ||
        header + std::uint64_t(width) * height * 4 > size)
        return {};
    QImage result(width, height, QImage::Format_ARGB32);
    const std::uint8_t* pixels = image + header;
    for (int y = 0; y < height; ++y) {
        // Rows are stored last first: in a 32 by 32 image, y = 0 reads from byte 31 * 32 * 4 =
        // 3968. Four-byte pixels need no row padding.
        const std::uint8_t* row = pixels + std::size_t(height - 1 - y) * width * 4;
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        // The file stores each pixel as blue, green, red, alpha.
        for (int x = 0; x < width; ++x)
            out[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
    }
    return result;
}

QIcon ApplicationIcon()
{
    const auto ico = FindResource("MAINICON");
    if (!ico)
        return {};
    const QImage image = DecodeIcon(*ico);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
