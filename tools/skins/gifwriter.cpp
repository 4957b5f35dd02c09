/*
 * Turns a QImage into a single-frame GIF89a byte stream. encode counts the opaque colours in a
 * histogram. palette keeps them as they are when there are at most 256; otherwise it cuts them
 * into 256 boxes and refines the averages. nearest maps each distinct colour to a table index, and
 * lzw packs the indices through CodeWriter into sub-blocks appended to the same buffer. write runs
 * encode and stores the result through QSaveFile.
 */
#include "gifwriter.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <array>
#include <vector>

namespace Gif {

namespace {

struct Colour {
    int r, g, b;
};

// A median-cut box: distinct colours with their pixel counts, split in two along its widest
// channel.
struct Box {
    std::vector<std::pair<QRgb, int>> entries; // colour and how many pixels have it
    // Packs the largest channel range and its index (0 red, 1 green, 2 blue) into one int. With
    // red range 40, green 100 and blue 10 it returns 100 << 2 | 1 = 401. On a tie the lower
    // channel wins because the test is strict.
    int widestChannel() const
    {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (const auto &[rgb, count] : entries) {
            const int c[3] = {qRed(rgb), qGreen(rgb), qBlue(rgb)};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], c[i]);
                hi[i] = std::max(hi[i], c[i]);
            }
        }
        int best = 0;
        for (int i = 1; i < 3; ++i) {
            if (hi[i] - lo[i] > hi[best] - lo[best])
                best = i;
        }
        return (hi[best] - lo[best]) << 2 | best; // range and channel in one number
    }
    // Recounted on every call by walking all entries.
    long long pixels() const
    {
        long long n = 0;
        for (const auto &entry : entries)
            n += entry.second;
        return n;
    }
};

// Weighted squared distance, with green counted most and red least; the largest possible value, 9
// × 255², fits an int. On equal distances the lower index wins.
int nearest(const std::vector<Colour> &colours, QRgb rgb)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < int(colours.size()); ++i) {
        const int dr = colours[i].r - qRed(rgb), dg = colours[i].g - qGreen(rgb), db = colours[i].b - qBlue(rgb);
        const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// A few rounds of moving each palette entry to the mean of the colours nearest to it.
void refine(std::vector<Colour> &colours, const QHash<QRgb, int> &histogram)
{
    // Each round assigns colours against the palette as it stood at the start of the round, since
    // entries move only after all sums are in. An entry that no colour is nearest to keeps its old
    // place. Means round half up: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::array<long long, 4>> sums(colours.size(), {0, 0, 0, 0});
        for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
            auto &sum = sums[size_t(nearest(colours, it.key()))];
            sum[0] += qRed(it.key()) * it.value();
            sum[1] += qGreen(it.key()) * it.value();
            sum[2] += qBlue(it.key()) * it.value();
            sum[3] += it.value();
        }
        for (size_t i = 0; i < colours.size(); ++i) {
            const long long n = sums[i][3];
            if (n > 0)
                colours[i] = {int((sums[i][0] + n / 2) / n), int((sums[i][1] + n / 2) / n), int((sums[i][2] + n / 2) / n)};
        }
    }
}

int channel(QRgb rgb, int which)
{
    return which == 0 ? qRed(rgb) : which == 1 ? qGreen(rgb) : qBlue(rgb);
}

// Median cut: split the box that has the most pixels over the widest colour range until
// there are 256 boxes; each box becomes the average of its colours.
std::vector<Colour> palette(const QHash<QRgb, int> &histogram)
{
    std::vector<Colour> colours;
    // With 256 or fewer distinct colours each one becomes an entry, so nearest later finds it at
    // distance zero. An empty histogram gives an empty palette, which encode fills out.
    if (histogram.size() <= 256) {
        for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
            colours.push_back({qRed(it.key()), qGreen(it.key()), qBlue(it.key())});
        return colours;
    }
    std::vector<Box> boxes(1);
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        boxes[0].entries.emplace_back(it.key(), it.value());
    while (boxes.size() < 256) {
        int chosen = -1;
        double bestScore = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[i].entries.size() < 2)
                continue;
            // Big boxes first; the last quarter of the table goes to the widest ranges, so
            // small patches of a colour of their own keep it.
            const double range = double(boxes[i].widestChannel() >> 2);
            // Below 192 boxes the score is range times pixel count; from then on it is range
            // alone. The first box with at least two colours is taken even when its score is zero.
            const double score = boxes.size() < 192 ? range * double(boxes[i].pixels()) : range;
            if (chosen < 0 || score > bestScore) {
                chosen = i;
                bestScore = score;
            }
        }
        // Stops early only when no box has two colours left to split.
        if (chosen < 0)
            break;
        Box &box = boxes[chosen];
        const int which = box.widestChannel() & 3;
        std::sort(box.entries.begin(), box.entries.end(), [which](const auto &a, const auto &b) {
            return channel(a.first, which) < channel(b.first, which);
        });
        // The cut keeps in the lower box every entry up to the one whose running count reaches
        // half the pixels. Counts 5, 1, 1 (half 3) cut after the first entry. Counts 1, 1, 6 (half
        // 4) run the loop to 3, which the clamp turns into 2, leaving the 6 alone.
        const long long half = box.pixels() / 2;
        long long seen = 0;
        size_t cut = 1;
        for (; cut < box.entries.size(); ++cut) {
            seen += box.entries[cut - 1].second;
            if (seen >= half)
                break;
        }
        // The clamp keeps both halves non-empty.
        cut = std::clamp<size_t>(cut, 1, box.entries.size() - 1);
        Box upper;
        upper.entries.assign(box.entries.begin() + long(cut), box.entries.end());
        box.entries.resize(cut);
        // Pushing may reallocate boxes and leave the box reference dangling, so it comes after the
        // last use of box.
        boxes.push_back(std::move(upper));
    }
    // Every box holds at least one entry, so n is never zero here; the average is weighted by
    // pixel count and rounded half up.
    for (const Box &box : boxes) {
        long long r = 0, g = 0, b = 0, n = 0;
        for (const auto &[rgb, count] : box.entries) {
            r += qRed(rgb) * count;
            g += qGreen(rgb) * count;
            b += qBlue(rgb) * count;
            n += count;
        }
        colours.push_back({int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n)});
    }
    refine(colours, histogram);
    return colours;
}

// Packs variable-width codes least significant bit first into 255-byte sub-blocks.
class CodeWriter {
public:
    // Holds a reference, so out must outlive the writer.
    explicit CodeWriter(QByteArray &out)
        : m_out(out)
    {
    }
    // New bits go above the m_count pending ones. With codes of at most 12 bits and fewer than 8
    // bits pending, at most 19 bits are held.
    void put(int code, int width)
    {
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            byte(quint8(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // The unused high bits of the last byte are zero, because every emitted bit was shifted out.
    void finish()
    {
        if (m_count > 0)
            byte(quint8(m_bits & 0xFF));
        flushBlock();
        m_out.append(char(0)); // block terminator
    }

private:
    // A sub-block's length is one byte, so a block is flushed as soon as it reaches 255.
    void byte(quint8 b)
    {
        m_block.append(char(b));
        if (m_block.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }
    QByteArray &m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

// Codes below clear are the palette indices. With minimumCodeSize 2, clear is 4, end is 5, the
// first new code is 6 and the first width is 3 bits.
void lzw(const std::vector<quint8> &indices, int minimumCodeSize, QByteArray &out)
{
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    CodeWriter writer(out);
    // The table maps (prefix code, next index) to a code.
    QHash<quint32, int> table;
    int width = minimumCodeSize + 1;
    int next = end + 1;
    writer.put(clear, width);
    if (indices.empty()) {
        writer.put(end, width);
        writer.finish();
        return;
    }
    // prefix holds the code for the longest run so far that the table knows.
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const quint8 k = indices[i];
        const quint32 key = quint32(prefix) << 8 | k;
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        // The run plus k is new, so the known run's code goes out and the new sequence takes the
        // next code.
        writer.put(prefix, width);
        if (next < 4096) {
            table.insert(key, next);
            // The decoder widens its codes one code later than the encoder adds them.
            if (next == (1 << width) && width < 12)
                ++width;
            ++next;
        } else {
            // Once 4096 codes are used, clear goes out at the current width instead of a new
            // entry, and the table starts afresh.
            writer.put(clear, width);
            table.clear();
            width = minimumCodeSize + 1;
            next = end + 1;
        }
        prefix = k;
    }
    // The pending run is always written, then end.
    writer.put(prefix, width);
    writer.put(end, width);
    writer.finish();
}

// Little-endian, low byte first: 300 gives 0x2C then 0x01.
void putWord(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

} // namespace

QByteArray encode(const QImage &source)
{
    // The alpha byte is forced to 0xFF below, so pixels that differ only in alpha count as one
    // colour.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();

    QHash<QRgb, int> histogram;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            ++histogram[line[x] | 0xFF000000u];
    }
    std::vector<Colour> colours = palette(histogram);
    if (colours.empty())
        colours.push_back({0, 0, 0});
    // The table must hold a power of two entries, at least 2. Three colours give tableBits 2 and
    // one black filler; five colours give 3 bits and three fillers.
    while (colours.size() < 2)
        colours.push_back({0, 0, 0});
    int tableBits = 1;
    while ((1 << tableBits) < int(colours.size()))
        ++tableBits;
    colours.resize(size_t(1) << tableBits, Colour{0, 0, 0});

    // Caches the nearest index for each distinct colour, so nearest runs once per colour, not once
    // per pixel. Indices fit a byte since the table has at most 256 entries.
    QHash<QRgb, quint8> indexOf;
    std::vector<quint8> indices;
    indices.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = line[x] | 0xFF000000u;
            auto found = indexOf.constFind(rgb);
            if (found == indexOf.constEnd())
                found = indexOf.insert(rgb, quint8(nearest(colours, rgb)));
            indices.push_back(found.value());
        }
    }

    QByteArray out("GIF89a");
    putWord(out, width);
    putWord(out, height);
    // Global colour table present, 8 bits of colour resolution, table size 2^tableBits.
    out.append(char(0x80 | 0x70 | (tableBits - 1)));
    out.append(char(0)); // background colour index
    out.append(char(0)); // square pixels
    for (const Colour &c : colours) {
        out.append(char(c.r));
        out.append(char(c.g));
        out.append(char(c.b));
    }
    out.append(char(0x2C)); // image descriptor
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, width);
    putWord(out, height);
    out.append(char(0)); // no local table, not interlaced
    // GIF's smallest code size is 2, so a two-entry table still codes with 2 bits.
    const int minimumCodeSize = std::max(2, tableBits);
    out.append(char(minimumCodeSize));
    lzw(indices, minimumCodeSize, out);
    out.append(char(0x3B)); // trailer
    return out;
}

// QSaveFile replaces the file only on commit. On any failure the old file stays, and the error
// message is stored when errorText is given.
bool write(const QImage &image, const QString &file, QString *errorText)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(encode(image)) < 0 || !out.commit()) {
        if (errorText)
            *errorText = out.errorString();
        return false;
    }
    return true;
}

} // namespace Gif
