// Speed of QZP text input and output: reading a file of integers with
// readInt, of doubles with readDouble and of lines with readln; writing lines
// of an int and a double with println; decoding and encoding text in memory
// through utf-8, utf-16le and cp1252 in 512 KiB windows.
//
// Usage: QzpTextBench [scale] [directory]   (scale 1 = 200 MB files and
// 20 M lines; 0.1 for a quick run; files go to the directory, default /tmp)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "modeler/VirtualMachine.h"
#include "modules/CharsetModule.h"
#include "modules/IOModule.h"

using namespace tarvek::qzp;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Rates are in decimal megabytes, while the coding windows below are binary, 524288 bytes.
constexpr double kMB = 1e6;

// Writes lines made by `line` until the file holds `bytes` bytes.
template <class Line>
size_t makeFile(const std::string& name, size_t bytes, Line line) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::string chunk;
    size_t written = 0;
    for (size_t i = 0; written < bytes; ++i) {
        line(i, chunk);
        // The size is tested only after a flush, so the file ends on a whole chunk of just over 1
        // MiB: asking for 200,000 bytes still writes more than 1,048,576. The loop can end only
        // right after a flush, so no text is left in chunk. Callers need the returned size, not
        // the requested one, for their MB/s.
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            written += chunk.size();
            chunk.clear();
        }
    }
    std::fclose(f);
    return written;
}

// One virtual machine serves the whole run, and the accessors reach the modules through its
// registry.
struct Runtime {
    VirtualMachine vm;
    IOModule& io() { return *vm.registry().io(); }
    CharsetModule& charsets() { return *vm.registry().charset(); }
    VString* name(const std::string& text) { return vm.registry().intern(text); }
};

template <class Read>
void readBench(Runtime& rt, const char* what, const std::string& file, size_t bytes, Read read, double target,
               const char* unit) {
    // Opening the file is part of the measured time.
    auto start = Clock::now();
    AutoRef<VStreamReader> reader(rt.io().openRead(rt.name(file), rt.charsets().utf8()->newDecoder()));
    size_t count = 0;
    // The sum makes use of each value read and gives a figure to compare between runs, since the
    // files are generated from a fixed seed.
    double check = 0;
    while (!reader->eof()) {
        check += read(*reader);
        ++count;
    }
    double s = seconds(start);
    std::printf("%-28s %8.1f MB/s %8.2f M %s/s", what, bytes / kMB / s, count / s / 1e6, unit);
    if (target > 0) std::printf(" (target >= %g M)", target);
    std::printf("  [%zu values, check %.6g]\n", count, check);
}

void codeBench(Runtime& rt, const char* charset, const std::string& text, double target) {
    VCharset* cs = rt.charsets().lookup(charset);
    constexpr size_t kWindow = 524288;
    // Encoded in 512 KiB windows straight into a buffer touched beforehand.
    std::vector<char> bytes(text.size() * 2 + 16);
    size_t encoded = 0;
    auto start = Clock::now();
    {
        AutoRef<VCharsetEncoder> encoder(cs->newEncoder());
        // The encoder reads the whole text through this one buffer, whose position has to carry
        // over from call to call. The casts only satisfy the pointer type.
        CoderBuffer in(const_cast<char*>(text.data()), const_cast<char*>(text.data()) + text.size());
        for (;;) {
            char* window = bytes.data() + encoded;
            // The output buffer holds two bytes per byte of text, enough for UTF-16, where an
            // ASCII letter grows from 1 to 2 bytes and the euro sign shrinks from 3 to 2. The
            // window is cut short near the end of the buffer.
            CoderBuffer o(window, window + std::min(kWindow, bytes.size() - encoded));
            CoderResult r = encoder->encode(in, o, true);
            // The next window starts right behind the bytes just written, so the encoded text
            // stays contiguous for the decoder.
            encoded += static_cast<size_t>(o.position - window);
            // Any other result starts a new window; only exhausted input ends the loop.
            if (r == INPUT_EXHAUSTED) break;
        }
    }
    // Cuts off the unused tail, which the decoder would otherwise take as input.
    bytes.resize(encoded);
    double encodeSeconds = seconds(start);
    size_t decoded = 0;
    start = Clock::now();
    {
        AutoRef<VCharsetDecoder> decoder(cs->newDecoder());
        std::vector<char> out(kWindow);
        CoderBuffer in(bytes.data(), bytes.data() + bytes.size());
        for (;;) {
            // Each turn overwrites the same window, since only the number of decoded bytes is
            // kept.
            CoderBuffer o(out.data(), out.data() + out.size());
            CoderResult r = decoder->decode(in, o, true);
            decoded += static_cast<size_t>(o.position - o.start);
            if (r == INPUT_EXHAUSTED) break;
        }
    }
    double decodeSeconds = seconds(start);
    // Both rates divide the size of the original text, not of the encoded bytes, so the charsets
    // compare directly. The two sizes at the end are equal when the round trip keeps the length.
    std::printf("%-9s decode %7.1f MB/s, encode %7.1f MB/s of text (target >= %g MB/s)  [%zu -> %zu bytes]\n",
                charset, text.size() / kMB / decodeSeconds, text.size() / kMB / encodeSeconds, target, text.size(),
                decoded);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    double scale = argc > 1 ? std::atof(argv[1]) : small ? 0.001 : 1.0;
    std::string dir = argc > 2 ? argv[2] : "/tmp";
    const size_t fileBytes = static_cast<size_t>(200e6 * scale);
    const size_t lines = static_cast<size_t>(20e6 * scale);
    // The process id keeps runs that share a directory from writing to the same file. Each
    // makeFile call replaces the previous contents, so a file must be read before the next one is
    // made.
    const std::string file = dir + "/qzp_text_bench_" + std::to_string(::getpid()) + ".txt";
    Runtime rt;
    // The generator runs on from one file to the next, so changing the draws for the integers also
    // changes the doubles.
    std::mt19937_64 random(1);

    size_t bytes = makeFile(file, fileBytes, [&](size_t, std::string& out) {
        // The cast comes before the subtraction because the draw is unsigned and would wrap below
        // zero. Values run from -1000000000 to 999999999.
        out += std::to_string(static_cast<int64_t>(random() % 2000000000) - 1000000000);
        // Seven draws in eight give a space, so a line holds about eight numbers.
        out += random() % 8 ? ' ' : '\n';
    });
    readBench(rt, "readInt", file, bytes, [](VStreamReader& r) { return static_cast<double>(r.readInt()); }, 30,
              "values");

    bytes = makeFile(file, fileBytes, [&](size_t, std::string& out) {
        char text[32];
        // ldexp by -7 divides by 128: a draw of 640 gives 5, and the largest, 999999, prints as
        // 7812.49.
        int n = std::snprintf(text, sizeof text, "%.6g", std::ldexp(static_cast<double>(random() % 1000000), -7));
        out.append(text, static_cast<size_t>(n));
        out += random() % 8 ? ' ' : '\n';
    });
    readBench(rt, "readDouble", file, bytes, [](VStreamReader& r) { return r.readDouble(); }, 0, "values");

    bytes = makeFile(file, fileBytes, [&](size_t i, std::string& out) {
        out += "line ";
        out += std::to_string(i);
        out += " of text with some words, r\xC3\xA9sum\xC3\xA9 and \xE2\x82\xAC\n";
    });
    readBench(rt, "readln", file, bytes,
              [](VStreamReader& r) {
                  // The reference is dropped at the end of each call, so lines do not pile up in
                  // memory.
                  AutoRef<VString> line(r.readln());
                  return static_cast<double>(line->byteLength());
              },
              0, "lines");

    {
        auto start = Clock::now();
        AutoRef<VStreamWriter> writer(rt.io().openWriter(rt.name(file), "w", rt.charsets().utf8()->newEncoder()));
        Value values[2];
        for (size_t i = 0; i < lines; ++i) {
            values[0] = Value::integer(static_cast<int64_t>(i));
            // Quarters are exact in binary, so i = 3 prints from exactly 0.75.
            values[1] = Value::real(static_cast<double>(i) * 0.25);
            writer->println(values, 2);
        }
        // Closing is inside the timing, so output still held back by the writer counts too.
        writer->close();
        double s = seconds(start);
        std::printf("%-28s %8.2f M lines/s (target >= 5 M)  [%zu lines]\n", "println(int, double)", lines / s / 1e6,
                    lines);
    }
    std::remove(file.c_str());

    std::string text;
    text.reserve(fileBytes + 64);
    while (text.size() < fileBytes) {
        // The accented letters and the euro sign all exist in cp1252 too, so one text serves the
        // three charsets.
        text += "Les na\xC3\xAFves lignes de texte co\xC3\xBBtent 12,50 \xE2\x82\xAC; plain ASCII words follow here. ";
    }
    codeBench(rt, "utf-8", text, 1000);
    codeBench(rt, "utf-16le", text, 300);
    codeBench(rt, "cp1252", text, 300);
    return 0;
}
