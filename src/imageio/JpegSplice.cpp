#include "imageio/JpegSplice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace moyin {
namespace {

// Zigzag position -> natural position.
constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int kLookBits = 9;
constexpr int kSkipBits = 10;
constexpr int kMultiBits = 12;
constexpr int kMaxBlocks = 10; // per MCU, the format's limit
// Zero bytes after the destuffed data, so that a damaged MCU read past its interval stays inside
// the buffer until the check after it.
constexpr size_t kTail = 8192;

// Byte buffers that grow without being zeroed first: they are written before they are read, and
// zeroing megabytes per picture showed up in profiles.
template <typename T> struct TNoZeroing : std::allocator<T> {
    template <typename U> struct rebind { using other = TNoZeroing<U>; };
    template <typename U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using TBytes = std::vector<uint8_t, TNoZeroing<uint8_t>>;

struct THuffman {
    bool Defined = false;
    uint16_t Fast[1 << kLookBits]{}; // (length << 8) | symbol; 0 when the code is longer
    // For passing over AC coefficients unread: (code and value length << 8) | positions moved
    // (0x80: sixteen zeros, 0: end of block); 0 when the code is longer.
    uint16_t Skip[1 << kSkipBits]{};
    // The same for as many whole codes as the next kMultiBits bits hold: bits passed | positions
    // moved << 8 | 0x8000 when the last is the end of block; 0 when the first code does not fit
    // or is sixteen zeros.
    uint16_t Multi[1 << kMultiBits]{};

    void BuildMulti();
    int32_t MaxCode[18]{};
    int32_t ValOffset[18]{};
    uint8_t Values[256]{};
    uint16_t Code[256]{};
    uint8_t Size[256]{}; // 0: the symbol has no code
    // As in the file, for writing it again.
    uint8_t Counts[16]{};
    int Count = 0;
    // The first 16-bit code after every code of the table; from there to the all-ones code
    // (which no code may be) the code space is free.
    uint32_t Next16 = 0;
    bool Extended = false;

    // Gives `symbol` a code if it has none, from the free space at 16 bits: no existing code
    // changes, so bits coded with the table as read stay valid.
    bool Add(int symbol) {
        if (Size[symbol])
            return true;
        if (Next16 >= 0xFFFF || Count >= 256 || Counts[15] == 255)
            return false;
        Code[symbol] = uint16_t(Next16++);
        Size[symbol] = 16;
        ++Counts[15];
        Values[Count++] = uint8_t(symbol);
        Extended = true;
        return true;
    }

    bool Build(const uint8_t* counts, const uint8_t* values, int n) {
        *this = THuffman();
        std::memcpy(Values, values, size_t(n));
        std::memcpy(Counts, counts, 16);
        Count = n;
        uint32_t code = 0;
        int k = 0;
        for (int l = 1; l <= 16; ++l) {
            ValOffset[l] = k - int(code);
            MaxCode[l] = counts[l - 1] ? int(code) + counts[l - 1] - 1 : -1;
            for (int i = 0; i < counts[l - 1]; ++i, ++k, ++code) {
                const uint8_t symbol = values[k];
                if (Size[symbol])
                    return false;
                Code[symbol] = uint16_t(code);
                Size[symbol] = uint8_t(l);
                if (l <= kLookBits) {
                    const uint32_t base = code << (kLookBits - l);
                    for (uint32_t j = 0; j < (1u << (kLookBits - l)); ++j)
                        Fast[base + j] = uint16_t((l << 8) | symbol);
                }
                if (l <= kSkipBits) {
                    const int run = symbol >> 4, size = symbol & 15;
                    const int step = size ? run + 1 : run == 15 ? 0x80 : 0;
                    const uint32_t base = code << (kSkipBits - l);
                    for (uint32_t j = 0; j < (1u << (kSkipBits - l)); ++j)
                        Skip[base + j] = uint16_t(((l + size) << 8) | step);
                }
            }
            if (code >= (1u << l))
                return false;
            code <<= 1;
        }
        MaxCode[17] = 0x7FFFFFFF;
        Next16 = code >> 1;
        Defined = true;
        BuildMulti();
        return true;
    }
};

inline uint64_t Load(const uint8_t* data, uint64_t bit) {
    uint64_t w;
    std::memcpy(&w, data + (bit >> 3), 8);
    return __builtin_bswap64(w) << (bit & 7);
}

// The symbol at the top of `w`, or -1.
inline int Decode(const THuffman& h, uint64_t w, int* length) {
    const unsigned e = h.Fast[w >> (64 - kLookBits)];
    if (e) {
        *length = int(e >> 8);
        return int(e & 255);
    }
    const int c16 = int(w >> 48);
    for (int l = kLookBits + 1; l <= 16; ++l) {
        const int c = c16 >> (16 - l);
        if (c <= h.MaxCode[l]) {
            *length = l;
            return h.Values[h.ValOffset[l] + c];
        }
    }
    return -1;
}

inline int Extend(uint32_t v, int s) {
    return v < (1u << (s - 1)) ? int(v) - (1 << s) + 1 : int(v);
}

void THuffman::BuildMulti() {
    for (uint32_t i = 0; i < (1u << kMultiBits); ++i) {
        int used = 0, moved = 0;
        bool end = false;
        while (used < kMultiBits) {
            const uint64_t w = (uint64_t(i) << (64 - kMultiBits)) << used;
            int length = 0;
            const int rs = Decode(*this, w, &length);
            if (rs < 0 || length > kMultiBits - used)
                break;
            const int run = rs >> 4, size = rs & 15;
            if (!size && run == 15)
                break;
            used += length + size;
            if (!size) {
                end = true;
                break;
            }
            moved += run + 1;
        }
        if ((moved || end) && moved < 64)
            Multi[i] = uint16_t(used | moved << 8 | (end ? 0x8000 : 0));
    }
}

// One block from bit `pos`, its coefficients to `out` in natural order.
inline bool DecodeBlock(const uint8_t* data, uint64_t& pos, const THuffman& dc, const THuffman& ac, int& pred,
                        int16_t* out) {
    uint64_t w = Load(data, pos);
    int length = 0;
    const int s = Decode(dc, w, &length);
    if (s < 0 || s > 11)
        return false;
    if (s)
        pred += Extend(uint32_t((w << length) >> (64 - s)), s);
    pos += uint64_t(length + s);
    if (pred < -32768 || pred > 32767)
        return false;
    std::memset(out, 0, 64 * sizeof(int16_t));
    out[0] = int16_t(pred);
    for (int k = 1; k < 64;) {
        w = Load(data, pos);
        const int rs = Decode(ac, w, &length);
        if (rs < 0)
            return false;
        const int r = rs >> 4, size = rs & 15;
        if (size) {
            k += r;
            if (k > 63)
                return false;
            out[kNatural[k]] = int16_t(Extend(uint32_t((w << length) >> (64 - size)), size));
            pos += uint64_t(length + size);
            ++k;
        } else {
            pos += uint64_t(length);
            if (r != 15)
                break;
            k += 16;
        }
    }
    return true;
}

// Bits read ahead in a register. Topped up before every code, without a branch: the load's
// address depends only on the previous top-up, not on the code just read, so it runs ahead of the
// table look-ups rather than waiting on them.
struct TReader {
    const uint8_t* Data;
    const uint8_t* Next = nullptr; // the first byte not yet in Buf
    uint64_t Buf = 0;              // valid bits at the top, zeros below
    int Count = 0;                 // valid bits in Buf

    void Seek(uint64_t pos) {
        Next = Data + (pos >> 3);
        Buf = 0;
        Count = 0;
        Refill();
        Skip(int(pos & 7));
    }
    // At least 56 bits in Buf afterwards.
    void Refill() {
        uint64_t w;
        std::memcpy(&w, Next, 8);
        Buf |= __builtin_bswap64(w) >> Count;
        Next += (63 - Count) >> 3;
        Count |= 56;
    }
    uint64_t Pos() const { return uint64_t(Next - Data) * 8 - uint64_t(Count); }
    void Skip(int n) {
        Buf <<= n;
        Count -= n;
    }
};

// A block's DC difference, added to `pred`; false when it cannot be there.
inline bool SkipDc(TReader& in, const THuffman& dc, int& pred) {
    in.Refill();
    const uint64_t w = in.Buf;
    int length = 0;
    const int s = Decode(dc, w, &length);
    if (s < 0 || s > 11)
        return false;
    if (s)
        pred += Extend(uint32_t((w << length) >> (64 - s)), s);
    in.Skip(length + s);
    return pred >= -32768 && pred <= 32767;
}

// Passing over one block's AC codes a look-up at a time, so that two blocks can also be passed
// over in lockstep.
struct TBlockSkip {
    int K = 1;
    bool Done = false, Ok = true;

    // The next AC codes, as many as one look-up gives.
    void Ac(TReader& in, const THuffman& ac) {
        in.Refill();
        const uint64_t w = in.Buf;
        const unsigned m = ac.Multi[w >> (64 - kMultiBits)];
        if (m && K + int((m >> 8) & 0x7F) < 64) {
            in.Skip(int(m & 0xFF));
            K += int((m >> 8) & 0x7F);
            Done = (m & 0x8000) != 0;
            return;
        }
        int length = 0, run = 0, size = 0;
        if (const unsigned e = ac.Skip[w >> (64 - kSkipBits)]) {
            in.Skip(int(e >> 8));
            const unsigned step = e & 0xFF;
            if (!step) {
                Done = true;
                return;
            }
            run = step & 0x80 ? 15 : int(step) - 1;
            size = step & 0x80 ? 0 : 1;
        } else {
            const int rs = Decode(ac, w, &length);
            if (rs < 0) {
                Done = true;
                Ok = false;
                return;
            }
            run = rs >> 4;
            size = rs & 15;
            in.Skip(size ? length + size : length);
            if (!size && run != 15) {
                Done = true;
                return;
            }
        }
        K += size ? run + 1 : 16;
        if (size && K > 64)
            Ok = false;
        Done = K >= 64;
    }
};

// Passes over one block, keeping track of the DC predictor only.
inline bool SkipBlock(TReader& in, const THuffman& dc, const THuffman& ac, int& pred) {
    if (!SkipDc(in, dc, pred))
        return false;
    TBlockSkip block;
    while (!block.Done)
        block.Ac(in, ac);
    return block.Ok;
}

// Two blocks, one from each reader, passed over in lockstep: each reader's chain of table
// look-ups runs beside the other's. Returns a's result; b's failure is left in `bOk`.
inline bool SkipBlocks(TReader& a, int& pa, TReader& b, int& pb, const THuffman& dc, const THuffman& ac,
                       bool& bOk) {
    if (!SkipDc(a, dc, pa))
        return false;
    TBlockSkip sa, sb;
    if (!SkipDc(b, dc, pb)) {
        bOk = false;
        sb.Done = true;
    }
    for (bool any = true; any;) {
        any = false;
        if (!sa.Done) {
            sa.Ac(a, ac);
            any = true;
        }
        if (!sb.Done) {
            sb.Ac(b, ac);
            any = true;
        }
    }
    if (!sb.Ok)
        bOk = false;
    return sa.Ok;
}

// Entropy-coded output: bytes with 0xFF stuffed.
class TBitWriter {
public:
    // Appends to `out`, whose size is its capacity meanwhile; Finish trims it.
    explicit TBitWriter(TBytes& out) : Out_(out), Used_(out.size()) {}

    void Put(uint32_t bits, int n) { // n <= 32, bits above n are zero
        Room(16);
        Add(bits, n);
    }
    // Pads with 1-bits to a byte boundary and writes what is left.
    void Finish() {
        const int pad = (8 - Bits_ % 8) % 8;
        Put((1u << pad) - 1, pad);
        while (Bits_ >= 8) {
            Bits_ -= 8;
            Byte(uint8_t(Acc_ >> Bits_));
        }
        Acc_ = 0;
        Out_.resize(Used_);
    }
    void Copy(const uint8_t* data, uint64_t from, uint64_t to) {
        Room(64); // all but the long run below: under 32 bytes, each maybe stuffed
        if (to - from >= 128) {
            // Long runs go out seven whole bytes at a time: first the pending bits are completed
            // to a byte from the input, then every output byte is an input byte shifted.
            while (Bits_ >= 8) {
                Bits_ -= 8;
                Byte(uint8_t(Acc_ >> Bits_));
            }
            if (Bits_) {
                const int n = 8 - Bits_;
                Acc_ = (Acc_ << n) | (Load(data, from) >> (64 - n));
                from += uint64_t(n);
                Bits_ = 0;
                Byte(uint8_t(Acc_));
            }
            constexpr uint64_t kChunk = 56 * 4096; // bits; room is asked for a chunk at a time
            while (to - from >= 56) {
                const uint64_t end = from + std::min((to - from) / 56 * 56, kChunk);
                Room(size_t(kChunk / 8) * 2 + 64);
                uint8_t* o = Out_.data() + Used_; // kept local: stores through it may alias Out_
                for (; from < end; from += 56) {
                    const uint64_t v = Load(data, from) & ~uint64_t(0xFF);
                    const uint64_t x = ~v; // a zero byte here is an 0xFF byte there
                    if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
                        const uint64_t be = __builtin_bswap64(v);
                        std::memcpy(o, &be, 8);
                        o += 7;
                    } else {
                        for (int b = 56; b > 0; b -= 8) {
                            *o++ = uint8_t(v >> b);
                            if (uint8_t(v >> b) == 0xFF)
                                *o++ = 0;
                        }
                    }
                }
                Used_ = size_t(o - Out_.data());
            }
            Room(64);
        }
        while (to - from >= 32) {
            Add(uint32_t(Load(data, from) >> 32), 32);
            from += 32;
        }
        if (to > from) {
            const int n = int(to - from);
            Add(uint32_t(Load(data, from) >> (64 - n)), n);
        }
    }

private:
    void Room(size_t n) {
        // Up to the capacity reserved (no copy); past it the vector grows as it does.
        if (Used_ + n > Out_.size())
            Out_.resize(std::max(Out_.capacity(), Used_ + n));
    }
    void Add(uint32_t bits, int n) {
        Acc_ = (Acc_ << n) | bits;
        Bits_ += n;
        if (Bits_ >= 32)
            Flush32();
    }
    void Byte(uint8_t b) {
        Out_[Used_++] = b;
        if (b == 0xFF)
            Out_[Used_++] = 0;
    }
    void Flush32() {
        Bits_ -= 32;
        const uint32_t v = uint32_t(Acc_ >> Bits_);
        // No 0xFF byte: all four at once.
        if ((((~v) - 0x01010101u) & v & 0x80808080u) == 0) {
            const uint32_t be = __builtin_bswap32(v);
            std::memcpy(Out_.data() + Used_, &be, 4);
            Used_ += 4;
        } else {
            Byte(uint8_t(v >> 24));
            Byte(uint8_t(v >> 16));
            Byte(uint8_t(v >> 8));
            Byte(uint8_t(v));
        }
    }
    TBytes& Out_;
    size_t Used_;
    uint64_t Acc_ = 0;
    int Bits_ = 0;
};

// Codes the table lacks are added to it (see THuffman::Add).
bool EncodeBlock(TBitWriter& w, const int16_t* block, THuffman& dc, THuffman& ac, int& pred) {
    int diff = block[0] - pred;
    pred = block[0];
    int bits = diff;
    if (diff < 0) {
        diff = -diff;
        --bits;
    }
    int n = diff ? 32 - __builtin_clz(unsigned(diff)) : 0;
    if (n > 11 || !dc.Add(n))
        return false;
    w.Put(dc.Code[n], dc.Size[n]);
    if (n)
        w.Put(uint32_t(bits) & ((1u << n) - 1), n);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        int v = block[kNatural[k]];
        if (!v) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16) {
            if (!ac.Add(0xF0))
                return false;
            w.Put(ac.Code[0xF0], ac.Size[0xF0]);
        }
        bits = v;
        if (v < 0) {
            v = -v;
            --bits;
        }
        n = 32 - __builtin_clz(unsigned(v));
        const int symbol = (run << 4) | n;
        if (n > 10 || !ac.Add(symbol))
            return false;
        w.Put(ac.Code[symbol], ac.Size[symbol]);
        w.Put(uint32_t(bits) & ((1u << n) - 1), n);
        run = 0;
    }
    if (run) {
        if (!ac.Add(0))
            return false;
        w.Put(ac.Code[0], ac.Size[0]);
    }
    return true;
}

template <typename Bytes> void Append(Bytes& out, const uint8_t* from, size_t n) {
    const size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, from, n);
}

} // namespace

struct TJpegSplice::TData {
    struct TSegment {
        int Marker;
        size_t Begin, End; // marker included
        bool Optional;     // APPn or COM other than JFIF and Adobe
    };
    struct TInterval {
        size_t Begin, End; // stuffed entropy bytes, up to the next marker
        bool Walked = false;
        uint64_t PlainBegin = 0, PlainEnd = 0; // in bits
    };
    struct TMcu {
        uint32_t Start = 0, End = 0; // bits into Plain
        int16_t Pred[4]{};           // DC predictors at its start, per scan component
    };
    struct TBlockPlace {
        int Scan, Frame, Bx, By;
    };
    THuffman Dc[4], Ac[4];
    std::vector<TSegment> Segments;
    size_t ScanStart = 0;
    std::vector<TInterval> Intervals;
    std::vector<int> ScanOrder; // scan component -> frame component
    std::vector<TBlockPlace> Blocks;
    TBytes Plain;
    std::vector<TMcu> Mcus;

    int IntervalOf(int mcu, int restart) const { return restart ? mcu / restart : 0; }
};

TJpegSplice::TJpegSplice() : D_(new TData) {}
TJpegSplice::~TJpegSplice() {
    delete D_;
}

bool TJpegSplice::Parse(const QByteArray& jpeg) {
    Jpeg_ = &jpeg;
    const auto* d = reinterpret_cast<const uint8_t*>(jpeg.constData());
    const size_t size = size_t(jpeg.size());
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    TData& data = *D_;
    bool frame = false;
    size_t p = 2;
    for (;;) {
        if (p + 4 > size || d[p] != 0xFF)
            return false;
        while (p + 4 < size && d[p + 1] == 0xFF)
            ++p;
        const int marker = d[p + 1];
        const size_t length = size_t(d[p + 2]) << 8 | d[p + 3];
        if (length < 2 || p + 2 + length > size)
            return false;
        const uint8_t* s = d + p + 4;
        const size_t n = length - 2;
        bool optional = false;
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
            const bool jfif = marker == 0xE0 && n >= 5 && std::memcmp(s, "JFIF", 5) == 0;
            const bool adobe = marker == 0xEE && n >= 5 && std::memcmp(s, "Adobe", 5) == 0;
            optional = !jfif && !adobe;
        } else if (marker == 0xDB) {
            for (size_t i = 0; i < n;) {
                const size_t table = (s[i] >> 4) ? 128 : 64;
                if ((s[i] & 15) > 3 || i + 1 + table > n)
                    return false;
                i += 1 + table;
            }
        } else if (marker == 0xC0 || marker == 0xC1) {
            if (frame || n != 6 + 3 * 3 || s[0] != 8 || s[5] != 3)
                return false;
            frame = true;
            Height_ = s[1] << 8 | s[2];
            Width_ = s[3] << 8 | s[4];
            if (Width_ == 0 || Height_ == 0)
                return false;
            Components_.assign(3, TComponent());
            for (int c = 0; c < 3; ++c) {
                TComponent& comp = Components_[size_t(c)];
                comp.Id = s[6 + 3 * c];
                comp.H = s[7 + 3 * c] >> 4;
                comp.V = s[7 + 3 * c] & 15;
                comp.Quant = s[8 + 3 * c];
                if (comp.H < 1 || comp.H > 4 || comp.V < 1 || comp.V > 4 || comp.Quant > 3)
                    return false;
            }
        } else if (marker == 0xC4) {
            for (size_t i = 0; i < n;) {
                if (i + 17 > n)
                    return false;
                const int tc = s[i] >> 4, th = s[i] & 15;
                int count = 0;
                for (int l = 0; l < 16; ++l)
                    count += s[i + 1 + size_t(l)];
                if (tc > 1 || th > 3 || count > 256 || i + 17 + size_t(count) > n)
                    return false;
                THuffman& table = tc ? data.Ac[th] : data.Dc[th];
                if (!table.Build(s + i + 1, s + i + 17, count))
                    return false;
                i += 17 + size_t(count);
            }
        } else if (marker == 0xDD) {
            if (n != 2)
                return false;
            Restart_ = s[0] << 8 | s[1];
        } else if (marker == 0xDA) {
            if (!frame || n != 1 + 2 * 3 + 3 || s[0] != 3 || s[7] != 0 || s[8] != 63 || s[9] != 0)
                return false;
            for (int i = 0; i < 3; ++i) {
                const int id = s[1 + 2 * i];
                int frameIndex = -1;
                for (int c = 0; c < 3; ++c)
                    if (Components_[size_t(c)].Id == id)
                        frameIndex = c;
                if (frameIndex < 0 || std::find(data.ScanOrder.begin(), data.ScanOrder.end(), frameIndex) !=
                                          data.ScanOrder.end())
                    return false;
                TComponent& comp = Components_[size_t(frameIndex)];
                comp.Dc = s[2 + 2 * i] >> 4;
                comp.Ac = s[2 + 2 * i] & 15;
                if (comp.Dc > 3 || comp.Ac > 3 || !data.Dc[comp.Dc].Defined || !data.Ac[comp.Ac].Defined)
                    return false;
                data.ScanOrder.push_back(frameIndex);
            }
            data.ScanStart = p + 2 + length;
            break;
        } else {
            return false; // progressive, arithmetic, lossless, DNL, anything unknown
        }
        data.Segments.push_back({marker, p, p + 2 + length, optional});
        p += 2 + length;
    }

    int maxH = 1, maxV = 1;
    for (const TComponent& c : Components_) {
        maxH = std::max(maxH, c.H);
        maxV = std::max(maxV, c.V);
    }
    McusAcross_ = (Width_ + 8 * maxH - 1) / (8 * maxH);
    McusDown_ = (Height_ + 8 * maxV - 1) / (8 * maxV);
    int blocks = 0;
    for (int scan = 0; scan < 3; ++scan) {
        const int f = data.ScanOrder[size_t(scan)];
        TComponent& c = Components_[size_t(f)];
        c.BlocksAcross = (Width_ * c.H + 8 * maxH - 1) / (8 * maxH);
        c.BlocksDown = (Height_ * c.V + 8 * maxV - 1) / (8 * maxV);
        for (int by = 0; by < c.V; ++by)
            for (int bx = 0; bx < c.H; ++bx)
                data.Blocks.push_back({scan, f, bx, by});
        blocks += c.H * c.V;
    }
    if (blocks > kMaxBlocks)
        return false;

    // The restart intervals: each ends at a marker, which must be the next RSTn or, after the
    // last, EOI.
    // They are destuffed on the way into Plain, so that decoding needs no marker checks.
    const int count = Restart_ ? (McuCount() + Restart_ - 1) / Restart_ : 1;
    if (size - data.ScanStart + kTail >= (size_t(1) << 29))
        return false; // bit offsets are kept in 32 bits
    data.Plain.resize(size - data.ScanStart + kTail);
    uint8_t* plain = data.Plain.data();
    size_t at = 0, plainBegin = 0;
    size_t begin = data.ScanStart;
    size_t q = begin;
    for (;;) {
        const void* ff = std::memchr(d + q, 0xFF, size - q);
        if (!ff || size_t(static_cast<const uint8_t*>(ff) - d) + 1 >= size)
            return false;
        const size_t stop = size_t(static_cast<const uint8_t*>(ff) - d);
        std::memcpy(plain + at, d + q, stop - q);
        at += stop - q;
        q = stop;
        const uint8_t next = d[q + 1];
        if (next == 0x00) {
            plain[at++] = 0xFF;
            q += 2;
            continue;
        }
        TData::TInterval interval{begin, q};
        interval.PlainBegin = uint64_t(plainBegin) * 8;
        interval.PlainEnd = uint64_t(at) * 8;
        data.Intervals.push_back(interval);
        plainBegin = at;
        const int index = int(data.Intervals.size());
        if (next == 0xD9)
            break;
        if (next != 0xD0 + ((index - 1) & 7) || index >= count)
            return false;
        q += 2;
        begin = q;
    }
    std::memset(plain + at, 0, kTail);
    return int(data.Intervals.size()) == count;
}

namespace {

// Indexes one interval's MCUs (where each starts and ends, the DC predictors at its start) by
// passing over their blocks.
class TIndexer {
public:
    TIndexer(const uint8_t* plain, const THuffman* const* dc, const THuffman* const* ac,
             const std::vector<int>& scans, std::vector<TJpegSplice::TData::TMcu>& mcus)
        : Plain_(plain), Dc_(dc), Ac_(ac), Scans_(scans), Mcus_(mcus) {}

    bool Run(uint64_t begin, uint64_t end, int m0, int m1);
    int Adopted = 0; // MCUs taken from the second reader

private:
    struct TRecord {
        uint32_t Start, End;
        int Pred[3];
    };
    // One MCU from the reader's position: false on a code that cannot be there.
    bool Step(TReader& in, int* pred) const {
        for (const int s : Scans_)
            if (!SkipBlock(in, *Dc_[s], *Ac_[s], pred[s]))
                return false;
        return true;
    }
    // The same for two readers at once; false when the first fails (the second's failure is left
    // in `bOk`).
    bool Step2(TReader& a, int* pa, TReader& b, int* pb, bool& bOk) const {
        for (const int s : Scans_)
            if (bOk ? !SkipBlocks(a, pa[s], b, pb[s], *Dc_[s], *Ac_[s], bOk)
                    : !SkipBlock(a, *Dc_[s], *Ac_[s], pa[s]))
                return false;
        return true;
    }
    bool Sequential(TReader& in, int* pred, uint64_t end, int m, int m1);

    const uint8_t* Plain_;
    const THuffman* const* Dc_;
    const THuffman* const* Ac_;
    const std::vector<int>& Scans_; // the scan component of each block of an MCU
    std::vector<TJpegSplice::TData::TMcu>& Mcus_;
};

bool TIndexer::Sequential(TReader& in, int* pred, uint64_t end, int m, int m1) {
    for (; m < m1; ++m) {
        auto& mcu = Mcus_[size_t(m)];
        mcu.Start = uint32_t(in.Pos());
        for (int s = 0; s < 3; ++s)
            mcu.Pred[s] = int16_t(pred[s]);
        if (!Step(in, pred))
            return false;
        const uint64_t at = in.Pos();
        if (at > end)
            return false;
        mcu.End = uint32_t(at);
    }
    return true;
}

// A long interval is read from both ends of its first half at once: one reader from its start,
// the other from its middle, where it cannot know the MCU boundaries or the predictors and so
// guesses an MCU starts at that bit. Huffman codes fall back into step within a few codes, and the
// guessed reader into the MCU rhythm soon after. It notes where each of its MCUs starts; as soon as
// the first reader, which knows, starts an MCU at one of those places, everything the second found
// from there on is the true MCU boundaries, and its predictors are off by one constant per
// component. Nothing the second reader found is used unless it has been matched so, and wherever
// its chain breaks the first reader goes on by itself: the result is the sequential one.
bool TIndexer::Run(uint64_t begin, uint64_t end, int m0, int m1) {
    TReader a{Plain_};
    a.Seek(begin);
    int pa[3] = {0, 0, 0};
    constexpr uint64_t kTwoReaderBits = 1 << 14;
    if (end - begin < kTwoReaderBits || m1 - m0 < 64)
        return Sequential(a, pa, end, m0, m1);

    const uint64_t mid = begin + (end - begin) / 2;
    std::vector<TRecord> records;
    records.reserve(size_t(m1 - m0) / 2 + 16);
    TReader b{Plain_};
    b.Seek(mid);
    int pb[3] = {0, 0, 0};
    int m = m0;
    while (m < m1 && a.Pos() < mid) {
        auto& mcu = Mcus_[size_t(m)];
        mcu.Start = uint32_t(a.Pos());
        for (int s = 0; s < 3; ++s)
            mcu.Pred[s] = int16_t(pa[s]);
        const uint64_t bStart = b.Pos();
        bool bOk = bStart < end;
        const int before[3] = {pb[0], pb[1], pb[2]};
        if (!(bOk ? Step2(a, pa, b, pb, bOk) : Step(a, pa)))
            return false;
        const uint64_t at = a.Pos();
        if (at > end)
            return false;
        mcu.End = uint32_t(at);
        ++m;
        if (bOk) {
            records.push_back({uint32_t(bStart), uint32_t(b.Pos()), {before[0], before[1], before[2]}});
        } else if (bStart < end) {
            // Out of step: guess again one bit further on.
            b.Seek(bStart + 1);
            pb[0] = pb[1] = pb[2] = 0;
        }
    }
    // The first reader goes on until it starts an MCU where the second did.
    size_t j = 0;
    for (; m < m1; ++m) {
        const uint64_t at = a.Pos();
        while (j < records.size() && records[j].Start < at)
            ++j;
        if (j < records.size() && records[j].Start == at)
            break;
        if (!Sequential(a, pa, end, m, m + 1))
            return false;
    }
    if (m == m1)
        return true;
    int delta[3];
    for (int s = 0; s < 3; ++s)
        delta[s] = pa[s] - records[j].Pred[s];
    for (;;) {
        const TRecord& r = records[j];
        int pred[3];
        for (int s = 0; s < 3; ++s) {
            pred[s] = r.Pred[s] + delta[s];
            if (pred[s] < -32768 || pred[s] > 32767)
                return false;
        }
        const bool last = m == m1 - 1;
        const bool chained = j + 1 < records.size() && records[j + 1].Start == r.End;
        if (!last && !chained) {
            // The second reader's chain ends here: the first takes this MCU and the rest.
            a.Seek(r.Start);
            for (int s = 0; s < 3; ++s)
                pa[s] = pred[s];
            return Sequential(a, pa, end, m, m1);
        }
        if (r.End > end)
            return false;
        auto& mcu = Mcus_[size_t(m)];
        mcu.Start = r.Start;
        mcu.End = r.End;
        for (int s = 0; s < 3; ++s)
            mcu.Pred[s] = int16_t(pred[s]);
        ++Adopted;
        if (last)
            return true;
        ++m;
        ++j;
    }
}

} // namespace

bool TJpegSplice::Walk(const std::vector<char>& needed, const TBlockVisitor& store) {
    TData& data = *D_;
    const int mcus = McuCount();
    if (int(needed.size()) != mcus)
        return false;
    data.Mcus.assign(size_t(mcus), TData::TMcu());
    std::vector<char> walk(data.Intervals.size(), 0);
    for (int m = 0; m < mcus; ++m)
        if (needed[size_t(m)])
            walk[size_t(data.IntervalOf(m, Restart_))] = 1;
    const THuffman* dc[3];
    const THuffman* ac[3];
    for (int scan = 0; scan < 3; ++scan) {
        const TComponent& c = Components_[size_t(data.ScanOrder[size_t(scan)])];
        dc[scan] = &data.Dc[c.Dc];
        ac[scan] = &data.Ac[c.Ac];
    }
    std::vector<int> scans;
    for (const TData::TBlockPlace& b : data.Blocks)
        scans.push_back(b.Scan);
    const int perInterval = Restart_ ? Restart_ : mcus;
    const uint8_t* plain = data.Plain.data();
    TIndexer indexer(plain, dc, ac, scans, data.Mcus);
    SecondReaderMcus_ = 0;
    for (size_t i = 0; i < walk.size(); ++i) {
        if (!walk[i])
            continue;
        TData::TInterval& interval = data.Intervals[i];
        interval.Walked = true;
        const int m0 = int(i) * perInterval, m1 = std::min(mcus, m0 + perInterval);
        const bool indexed = indexer.Run(interval.PlainBegin, interval.PlainEnd, m0, m1);
        SecondReaderMcus_ = indexer.Adopted;
        if (!indexed)
            return false;
    }
    // The needed MCUs, now that each one's place and predictors are known.
    alignas(16) int16_t block[64];
    for (int m = 0; m < mcus; ++m) {
        if (!needed[size_t(m)])
            continue;
        const TData::TMcu& mcu = data.Mcus[size_t(m)];
        const int mx = m % McusAcross_, my = m / McusAcross_;
        uint64_t pos = mcu.Start;
        int pred[3] = {mcu.Pred[0], mcu.Pred[1], mcu.Pred[2]};
        for (const TData::TBlockPlace& b : data.Blocks) {
            if (!DecodeBlock(plain, pos, *dc[b.Scan], *ac[b.Scan], pred[b.Scan], block))
                return false;
            const TComponent& c = Components_[size_t(b.Frame)];
            const int bx = mx * c.H + b.Bx, by = my * c.V + b.By;
            if (bx < c.BlocksAcross && by < c.BlocksDown)
                store(b.Frame, bx, by, block);
        }
        if (pos != mcu.End)
            return false;
    }
    return true;
}

bool TJpegSplice::Write(const std::vector<char>& changed, const TBlockVisitor& fetch, bool copyMarkers,
                        QByteArray* result) {
    TData& data = *D_;
    const auto* d = reinterpret_cast<const uint8_t*>(Jpeg_->constData());
    const int mcus = McuCount();
    if (int(changed.size()) != mcus)
        return false;
    // The scan first: the header follows once it is known whether a Huffman table grew.
    TBytes out;
    out.reserve(size_t(Jpeg_->size()) + size_t(Jpeg_->size()) / 8 + 1024);
    THuffman* dc[3];
    THuffman* ac[3];
    for (int scan = 0; scan < 3; ++scan) {
        const TComponent& c = Components_[size_t(data.ScanOrder[size_t(scan)])];
        dc[scan] = &data.Dc[c.Dc];
        ac[scan] = &data.Ac[c.Ac];
    }
    const int perInterval = Restart_ ? Restart_ : mcus;
    const uint8_t* plain = data.Plain.data();
    const int blockCount = int(data.Blocks.size());
    alignas(16) int16_t blocks[kMaxBlocks][64];
    for (size_t i = 0; i < data.Intervals.size(); ++i) {
        const TData::TInterval& interval = data.Intervals[i];
        const int m0 = int(i) * perInterval, m1 = std::min(mcus, m0 + perInterval);
        const bool touched = std::find(changed.begin() + m0, changed.begin() + m1, 1) != changed.begin() + m1;
        if (!touched) {
            Append(out, d + interval.Begin, interval.End - interval.Begin);
        } else {
            if (!interval.Walked)
                return false;
            TBitWriter w(out);
            int pred[3] = {0, 0, 0};
            for (int m = m0; m < m1;) {
                const TData::TMcu& mcu = data.Mcus[size_t(m)];
                const bool inStep =
                    pred[0] == mcu.Pred[0] && pred[1] == mcu.Pred[1] && pred[2] == mcu.Pred[2];
                if (!changed[size_t(m)] && inStep) {
                    int e = m + 1;
                    while (e < m1 && !changed[size_t(e)])
                        ++e;
                    w.Copy(plain, mcu.Start, data.Mcus[size_t(e - 1)].End);
                    if (e < m1)
                        for (int s = 0; s < 3; ++s)
                            pred[s] = data.Mcus[size_t(e)].Pred[s];
                    m = e;
                    continue;
                }
                if (changed[size_t(m)]) {
                    const int mx = m % McusAcross_, my = m / McusAcross_;
                    for (int b = 0; b < blockCount; ++b) {
                        const TData::TBlockPlace& place = data.Blocks[size_t(b)];
                        const TComponent& c = Components_[size_t(place.Frame)];
                        const int bx = mx * c.H + place.Bx, by = my * c.V + place.By;
                        if (bx < c.BlocksAcross && by < c.BlocksDown) {
                            fetch(place.Frame, bx, by, blocks[b]);
                        } else {
                            // Padding beyond the edge, never shown: flat, its DC the previous
                            // block's (as libjpeg writes it) or, when the fitted table has no
                            // code for that, the nearest one it can code.
                            std::memset(blocks[b], 0, sizeof(blocks[b]));
                            const THuffman& table = *dc[place.Scan];
                            int category = 0;
                            while (category < 12 && !table.Size[category])
                                ++category;
                            blocks[b][0] = int16_t(blocks[b - 1][0] + (category ? 1 << (category - 1) : 0));
                        }
                    }
                } else {
                    // Its blocks are unchanged but a predecessor's DC is not: coded again.
                    uint64_t pos = mcu.Start;
                    int old[3] = {mcu.Pred[0], mcu.Pred[1], mcu.Pred[2]};
                    for (int b = 0; b < blockCount; ++b) {
                        const int s = data.Blocks[size_t(b)].Scan;
                        if (!DecodeBlock(plain, pos, *dc[s], *ac[s], old[s], blocks[b]))
                            return false;
                    }
                    if (pos != mcu.End)
                        return false;
                }
                for (int b = 0; b < blockCount; ++b) {
                    const int s = data.Blocks[size_t(b)].Scan;
                    if (!EncodeBlock(w, blocks[b], *dc[s], *ac[s], pred[s]))
                        return false;
                }
                ++m;
            }
            w.Finish();
        }
        if (i + 1 < data.Intervals.size()) {
            out.push_back(0xFF);
            out.push_back(uint8_t(0xD0 + (i & 7)));
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);

    std::vector<uint8_t> header;
    Append(header, d, 2);
    const auto grew = [](const THuffman& h) { return h.Extended; };
    const bool tablesGrew = std::any_of(std::begin(data.Dc), std::end(data.Dc), grew) ||
                            std::any_of(std::begin(data.Ac), std::end(data.Ac), grew);
    bool tablesWritten = false;
    for (const TData::TSegment& s : data.Segments) {
        if (s.Optional && !copyMarkers)
            continue;
        if (s.Marker == 0xC4 && tablesGrew) {
            // Every table in one segment where the first stood.
            if (tablesWritten)
                continue;
            tablesWritten = true;
            std::vector<uint8_t> dht = {0xFF, 0xC4, 0, 0};
            for (int tc = 0; tc < 2; ++tc)
                for (int th = 0; th < 4; ++th) {
                    const THuffman& h = tc ? data.Ac[th] : data.Dc[th];
                    if (!h.Defined)
                        continue;
                    dht.push_back(uint8_t(tc << 4 | th));
                    Append(dht, h.Counts, 16);
                    Append(dht, h.Values, size_t(h.Count));
                }
            dht[2] = uint8_t((dht.size() - 2) >> 8);
            dht[3] = uint8_t(dht.size() - 2);
            Append(header, dht.data(), dht.size());
            continue;
        }
        Append(header, d + s.Begin, s.End - s.Begin);
    }
    const size_t sos = data.Segments.empty() ? 2 : data.Segments.back().End;
    Append(header, d + sos, data.ScanStart - sos);

    result->resize(qsizetype(header.size() + out.size()));
    std::memcpy(result->data(), header.data(), header.size());
    std::memcpy(result->data() + header.size(), out.data(), out.size());
    return true;
}

} // namespace moyin
