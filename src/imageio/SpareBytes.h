// Output buffers of tens of megabytes handed from one picture to the next. A fresh buffer of that
// size costs the kernel a page fault per 4 KiB on every picture; one kept from the picture before
// costs nothing. Thread-safe: a buffer is taken on a worker and given back by the writer.
#pragma once

#include <QByteArray>

namespace moyin {

// Buffers from this size on are kept and start on a 4 KiB boundary, so a file write can hand
// them to the disk without a copy.
constexpr qsizetype SpareBytesFrom = qsizetype(8) << 20;
constexpr qsizetype SpareBytesAlign = 4096;

// size bytes with unspecified contents: a kept buffer when one is large enough and not much
// larger, else a new one.
QByteArray TakeSpareBytes(qsizetype size);
// Keeps bytes for a later TakeSpareBytes when keeping is on and they came from it and are not
// shared; always leaves bytes empty. At most a few buffers are kept; the oldest goes first.
void KeepSpareBytes(QByteArray&& bytes);
// Switched on while a batch runs; switching off frees every kept buffer. Off, nothing is kept, so
// a picture saved from the window holds no memory afterwards.
void KeepSpareBytesOn(bool on);

} // namespace moyin
