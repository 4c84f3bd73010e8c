// The exiv2 containers behind TPictureMetadata, shared by the reading and writing code.
#pragma once

#include "imageio/Exiv2Headers.h"
#include "imageio/PictureMetadata.h"

namespace moyin {

struct TMetadataData {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    Exiv2::IptcData Iptc;
};

struct TMetadataAccess {
    static const TMetadataData* Data(const TPictureMetadata& m) { return m.d.get(); }
    static TPictureMetadata Make(std::shared_ptr<const TMetadataData> data) {
        TPictureMetadata m;
        m.d = std::move(data);
        return m;
    }
};

} // namespace moyin
