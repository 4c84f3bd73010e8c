// exiv2 0.27 still declares its owning pointers as std::auto_ptr; keep that noise out of our build.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
