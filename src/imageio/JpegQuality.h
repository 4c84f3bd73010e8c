// The quality a JPEG was written at, read back from its quantisation tables.
#pragma once

#include <QByteArray>
#include <array>
#include <optional>

namespace moyin {

// The first luminance quantisation table (table 0) of a JPEG stream, in natural (row-major)
// order, or nothing when the bytes hold no such table before the first scan.
std::optional<std::array<int, 64>> ReadJpegLuminanceTable(const QByteArray& jpeg);

// The IJG quality (1..100) whose scaled standard luminance table is closest to `table`
// (natural order). Encoders other than libjpeg's give the nearest match, not an exact one.
int EstimateJpegQuality(const std::array<int, 64>& table);

// Both steps at once; -1 when the bytes are not a JPEG with a luminance table.
int EstimateJpegQuality(const QByteArray& jpeg);

} // namespace moyin
