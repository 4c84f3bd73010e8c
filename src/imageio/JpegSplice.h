// Rewriting a few MCUs of a baseline JPEG without touching the rest of its scan: the entropy-coded
// data of every other MCU is copied bit for bit, so neither a Huffman encode of the whole picture
// nor a full decode of its coefficients is needed.
//
// Only the common kind is understood: one interleaved Huffman scan of three components (SOF0/SOF1,
// 8-bit), restart markers allowed. Anything else is refused and left to libjpeg.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace moyin {

class TJpegSplice {
public:
    struct TComponent {
        int Id = 0;
        int H = 1, V = 1; // sampling factors
        int Quant = 0;
        int Dc = 0, Ac = 0;   // Huffman table slots, from the scan header
        int BlocksAcross = 0; // real blocks, as libjpeg's width_in_blocks
        int BlocksDown = 0;   // and height_in_blocks
    };

    // A block's coefficients in natural (row-major) order, as libjpeg keeps them.
    using TCoefficients = int16_t[64];
    // Called for a real (not edge-padding) block of frame component `component` at block column
    // `bx`, row `by`.
    using TBlockVisitor = std::function<void(int component, int bx, int by, int16_t* coefficients)>;

    TJpegSplice();
    ~TJpegSplice();
    TJpegSplice(const TJpegSplice&) = delete;
    TJpegSplice& operator=(const TJpegSplice&) = delete;

    // Reads the markers of `jpeg` (kept by reference: it must outlive this object). False when
    // the file is not of the kind described above.
    bool Parse(const QByteArray& jpeg);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    int McusAcross() const { return McusAcross_; }
    int McusDown() const { return McusDown_; }
    int McuCount() const { return McusAcross_ * McusDown_; }
    int RestartInterval() const { return Restart_; }
    // In frame order (the order libjpeg's comp_info has).
    const std::vector<TComponent>& Components() const { return Components_; }

    // Decodes the restart intervals that hold any MCU flagged in `needed` (the whole scan when
    // there are no restart markers), handing every real block of a needed MCU to `store`. False
    // on anything not understood or damaged.
    bool Walk(const std::vector<char>& needed, const TBlockVisitor& store);
    // How many MCUs the last Walk found through its second reader (a long interval is read from
    // its start and its middle at once); for tests and benchmarks.
    int McusFromSecondReader() const { return SecondReaderMcus_; }

    // The output file: the header as read (APPn and COM segments other than JFIF and Adobe
    // dropped unless `copyMarkers`), then the scan with the MCUs flagged in `changed` encoded from
    // the blocks `fetch` fills in and all others copied. Every changed MCU must have been walked.
    // False when a needed Huffman code is missing from the input's tables.
    bool Write(const std::vector<char>& changed, const TBlockVisitor& fetch, bool copyMarkers,
               QByteArray* out);

    struct TData;

private:
    const QByteArray* Jpeg_ = nullptr;
    int Width_ = 0, Height_ = 0, McusAcross_ = 0, McusDown_ = 0, Restart_ = 0;
    int SecondReaderMcus_ = 0;
    std::vector<TComponent> Components_;
    TData* D_ = nullptr;
};

} // namespace moyin
