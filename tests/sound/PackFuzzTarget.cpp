/*
 * Checks the pack reader against one fuzz input, and builds valid seed inputs for it. FuzzLoadPack
 * takes a settings byte (bit 0 turns compression on, bit 1 picks tag 0 instead of 7) and loads the
 * remaining bytes through a QBuffer. For an accepted pack it then extracts every entry, saves,
 * reloads and deletes one, and calls Broken on any broken promise. FuzzSeeds puts the same
 * settings byte in front of each saved pack, so every seed decodes under the settings that wrote
 * it.
 */
#include "PackFuzzTarget.h"

#include "components/DataBuilder.h"

#include <QBuffer>
#include <cstdio>
#include <cstdlib>

using namespace moyin;

namespace {

// Aborting turns a broken promise into a crash that both libFuzzer and the loop test report.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "pack fuzz: %s\n", what);
    std::abort();
}

} // namespace

// The first byte chooses the reader's settings, the rest is the file.
void FuzzLoadPack(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const bool compress = (data[0] & 1) != 0;
    const int32_t tag = (data[0] & 2) != 0 ? 0 : 7;
    QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);

    TlmDataBuilder b;
    b.SetEnabeldCompress(compress);
    if (!b.LoadFromStream(tag, &in)) {
        // The builder was fresh, so a refused load must leave it with no entries and no data.
        if (b.Count() != 0 || b.DataSize() != 0)
            Broken("a refused pack changed the builder");
        return;
    }
    // Every entry of an accepted pack is readable and lies inside the data.
    for (int i = 0; i < b.Count(); ++i) {
        const TdBuildDataInfo d = b.DataInfoAt(i);
        // Zero-size entries count as broken too, because an accepted pack must have a readable,
        // non-empty body for every entry.
        if (d.DataSize <= 0 || d.Position < 0 || d.Position + d.DataSize > b.DataSize())
            Broken("entry outside");
        QByteArray out;
        QBuffer ob(&out);
        ob.open(QIODevice::WriteOnly);
        if (!b.Extract(d.Index, &ob) || out.isEmpty())
            Broken("entry not extractable");
    }
    // An accepted pack saves and loads again with the same entries.
    const int count = b.Count();
    const QStringList names = b.Files();
    // A freshly loaded builder keeps tag 0, and saving with tag 0 would generate a clock-based
    // tag; a fixed 7 keeps the re-save repeatable.
    if (b.Tag() == 0)
        b.SetTag(7);
    QByteArray saved;
    QBuffer sb(&saved);
    sb.open(QIODevice::WriteOnly);
    if (!b.SaveToStream(&sb))
        Broken("accepted pack does not save");
    TlmDataBuilder again;
    again.SetEnabeldCompress(compress);
    // Reopens the same buffer for reading, starting at its first byte.
    sb.close();
    sb.open(QIODevice::ReadOnly);
    if (!again.LoadFromStream(b.Tag(), &sb))
        Broken("saved pack does not load");
    if (again.Count() != count || again.Files() != names)
        Broken("saved pack lost entries");
    // Deleting the only entry clears the whole builder, so the count check only applies to packs
    // with more than one entry.
    if (count > 1) {
        again.Delete(0);
        if (again.Count() != count - 1)
            Broken("delete");
    }
}

std::vector<QByteArray> FuzzSeeds() {
    std::vector<QByteArray> seeds;
    // Four settings times four item counts (0 to 3) make 16 seeds; the loop test asserts that
    // number.
    for (int settings = 0; settings < 4; ++settings) {
        const bool compress = (settings & 1) != 0;
        const bool generated = (settings & 2) != 0;
        for (int items = 0; items <= 3; ++items) {
            TlmDataBuilder b;
            b.SetEnabeldCompress(compress);
            b.SetTag(generated ? 0 : 7);
            for (int i = 0; i < items; ++i)
                b.WriteStream(QByteArray(5 + 7 * i, static_cast<char>('a' + i)),
                              QStringLiteral("dir\\item%1.bin").arg(i), btCustom);
            // Append keeps the settings byte first and places the saved pack after it.
            QByteArray out(1, static_cast<char>(settings));
            QBuffer ob(&out);
            ob.open(QIODevice::WriteOnly | QIODevice::Append);
            if (b.SaveToStream(&ob))
                seeds.push_back(out);
        }
    }
    return seeds;
}
