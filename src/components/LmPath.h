#pragma once
#include <QString>

namespace moyin {

// The folder of the running program, where its data files live.
class TlmPath {
public:
    // Always ends with "/".
    static QString Current();
};

} // namespace moyin
