// Pixel memory handed from one decoded picture to the next while a batch runs. A fresh picture of
// tens of megabytes costs the kernel a page fault per 4 KiB: with the allocator's per-thread heaps
// that is every picture, a sixth of a JPEG-to-JPEG batch's time, and both cores fault at once in
// one address space. Thread-safe: memory is taken on one worker and may come back on another.
#pragma once

#include <QImage>
#include <QSize>

namespace moyin {

// Pictures from this many bytes on use kept memory.
constexpr qsizetype PictureMemoryFrom = qsizetype(8) << 20;

// Switched on while a batch runs. Off, nothing is kept: what is kept is freed at once and
// pictures freed later go back to the system.
void KeepPictureMemory(bool on);

// A picture of size and format over kept memory (or new memory that will be kept once the picture
// is freed), with unspecified pixels and nothing else set; a null image when keeping is off, the
// picture is small or the format is not one of 8 or 32 bits a pixel.
QImage ReusablePicture(QSize size, QImage::Format format);

} // namespace moyin
