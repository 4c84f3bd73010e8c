// A deterministic mutation loop over the pack reader, for builds without libFuzzer: fixed seed,
// fixed number of inputs, the same checks as the fuzz target.
#include "PackFuzzTarget.h"

#include "components/DataBuilder.h"

#include <QBuffer>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace {

QByteArray Inflate(const QByteArray& stored, int32_t length) {
    QByteArray image(length, Qt::Uninitialized);
    uLongf len = static_cast<uLongf>(length);
    if (uncompress(reinterpret_cast<Bytef*>(image.data()), &len,
                   reinterpret_cast<const Bytef*>(stored.constData()),
                   static_cast<uLong>(stored.size())) != Z_OK)
        return {};
    return image;
}

QByteArray Deflate(const QByteArray& image) {
    uLongf bound = compressBound(static_cast<uLong>(image.size()));
    QByteArray out(static_cast<qsizetype>(bound) + 4, Qt::Uninitialized);
    const int32_t len = static_cast<int32_t>(image.size());
    std::memcpy(out.data(), &len, 4);
    compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound,
              reinterpret_cast<const Bytef*>(image.constData()), static_cast<uLong>(image.size()), 9);
    out.truncate(static_cast<qsizetype>(bound) + 4);
    return out;
}

// Values that sit on the edges the reader must check.
constexpr int64_t kEdges[] = {
    0, 1, -1, 87, 88, 89, 275, 276, 277, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x100000000LL, 0x7FFFFFFFFFFFFFFFLL};

class Mutator {
public:
    explicit Mutator(uint32_t seed) : rng_(seed) {}

    int Pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void Raw(QByteArray& b) {
        if (b.isEmpty())
            return;
        switch (Pick(5)) {
        case 0:
            b[Pick(b.size())] ^= static_cast<char>(1 << Pick(8));
            break;
        case 1:
            b[Pick(b.size())] = static_cast<char>(Pick(256));
            break;
        case 2:
            b.truncate(Pick(b.size()));
            break;
        case 3:
            b.insert(Pick(b.size()), QByteArray(1 + Pick(16), static_cast<char>(Pick(256))));
            break;
        default:
            b.remove(Pick(b.size()), 1 + Pick(8));
            break;
        }
    }

    // Writes an edge value over a field-sized slot near the end, where directory and trailer live.
    void Field(QByteArray& image) {
        if (image.size() < 8)
            return;
        const int width = Pick(2) == 0 ? 4 : 8;
        const int back = 4 + Pick(static_cast<int>(std::min<qsizetype>(image.size() - width, 276 + 3 * 88)));
        const int at = static_cast<int>(image.size()) - back;
        if (at < 0 || at + width > image.size())
            return;
        const int64_t v = kEdges[Pick(static_cast<int>(std::size(kEdges)))];
        std::memcpy(image.data() + at, &v, static_cast<size_t>(width)); // little-endian host
    }

private:
    std::mt19937 rng_;
};

TEST(PackFuzzLoop, ReaderSurvivesMutatedPacks) {
    const std::vector<QByteArray> seeds = FuzzSeeds();
    ASSERT_EQ(seeds.size(), 16u);
    Mutator m(20240611);
    int accepted = 0;
    constexpr int kInputs = 40000;
    for (int n = 0; n < kInputs; ++n) {
        QByteArray input = seeds[static_cast<size_t>(m.Pick(static_cast<int>(seeds.size())))];
        const bool compressed = (input[0] & 1) != 0;
        if (compressed && m.Pick(2) == 0) {
            // Reach the directory checks behind the zlib layer: mutate the image, then wrap it again.
            int32_t length = 0;
            std::memcpy(&length, input.constData() + 1, 4);
            QByteArray image = Inflate(input.mid(5), length);
            ASSERT_FALSE(image.isEmpty());
            for (int k = 1 + m.Pick(3); k > 0; --k)
                m.Pick(2) == 0 ? m.Field(image) : m.Raw(image);
            input = input.left(1) + Deflate(image);
        } else {
            for (int k = 1 + m.Pick(3); k > 0; --k) {
                QByteArray body = input.mid(1);
                m.Pick(2) == 0 ? m.Field(body) : m.Raw(body);
                input = input.left(1) + body;
            }
        }
        FuzzLoadPack(reinterpret_cast<const uint8_t*>(input.constData()), static_cast<size_t>(input.size()));
        // Count how many mutants were still accepted, to show the loop reaches past the checks.
        moyin::TlmDataBuilder probe;
        probe.SetEnabeldCompress(compressed);
        QByteArray body = input.mid(1);
        QBuffer in(&body);
        in.open(QIODevice::ReadOnly);
        if (probe.LoadFromStream((input[0] & 2) != 0 ? 0 : 7, &in))
            ++accepted;
    }
    std::printf("%d of %d mutated packs were accepted\n", accepted, kInputs);
    EXPECT_GT(accepted, kInputs / 50);
    EXPECT_LT(accepted, kInputs);
}

} // namespace
