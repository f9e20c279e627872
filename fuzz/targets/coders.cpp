// Every charset's decoder fed the input in random chunks through small output
// windows, against decoding it at once; the decoded text is then encoded the
// same two ways. Both ways must give the same text (or both report the same
// bad input). The first two bytes seed the chunk sizes and pick the action on
// bad input; the rest is the data.

#include <algorithm>
#include <functional>
#include <vector>

#include "FuzzSupport.h"
#include "kernel/KernelError.h"
#include "modules/CharsetModule.h"

using namespace tarvek;
using namespace tarvek::qzp;

namespace {

// Chunk and window sizes from a small linear congruential generator.
struct Sizes {
    uint32_t state;
    size_t next(size_t most) {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % most;
    }
};

using Step = std::function<CoderResult(CoderBuffer&, CoderBuffer&, bool)>;

// Feeds `bytes` to the coder step: in one piece with a large window when
// sizes is null, else in chunks through windows of 8 to 23 bytes, keeping
// unconsumed input in front of the next chunk as the stream reader does. The
// text made, or "error: <message>" when the coder reported bad input.
std::string runCoder(const Step& step, std::string_view bytes, Sizes* sizes) {
    std::string result;
    std::vector<char> pending;
    std::vector<char> window(sizes ? 23 : bytes.size() * 8 + 64);
    size_t fed = 0;
    try {
        for (;;) {
            size_t n = sizes ? std::min(bytes.size() - fed, sizes->next(16) - 1) : bytes.size();
            pending.insert(pending.end(), bytes.begin() + fed, bytes.begin() + fed + n);
            fed += n;
            bool final = fed == bytes.size();
            CoderBuffer in(pending.data(), pending.data() + pending.size());
            for (int rounds = 0;; ++rounds) {
                fuzz::require(rounds < 1000000, "a coder makes no progress");
                size_t size = sizes ? 7 + sizes->next(16) : window.size();
                CoderBuffer out(window.data(), window.data() + size);
                CoderResult r = step(in, out, final);
                result.append(out.start, out.position);
                if (r == INPUT_EXHAUSTED) break;
            }
            pending.erase(pending.begin(), pending.begin() + (in.position - in.start));
            if (final) break;
        }
    } catch (const KernelError& e) {
        return "error: " + e.message();
    }
    return result;
}

// Where two results differ, in hexadecimal.
std::string difference(const std::string& a, const std::string& b) {
    size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    size_t from = at < 8 ? 0 : at - 8;
    auto hex = [&](const std::string& s) {
        std::string out;
        char byte[4];
        for (size_t k = from; k < s.size() && k < from + 24; ++k) {
            std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned char>(s[k]));
            out += byte;
        }
        return out;
    };
    return " (" + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes; from byte " +
           std::to_string(from) + ": " + hex(a) + "| " + hex(b) + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto action = static_cast<CodingErrorAction>(data[0] % 3);
    const uint32_t seed = data[1];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    // Made once: the charsets do not change, and each input gets new coders.
    static VirtualMachine* machine = new VirtualMachine();
    for (const AutoRef<VCharset>& charset : machine->registry().charset()->charsets()) {
        const std::string name(charset->name()->view());
        auto decodeWith = [&](Sizes* sizes) {
            AutoRef<VCharsetDecoder> decoder(charset->newDecoder());
            decoder->setMalformedAction(action);
            decoder->setUnmappableAction(action);
            return runCoder([&](CoderBuffer& in, CoderBuffer& out, bool final) { return decoder->decode(in, out, final); },
                            bytes, sizes);
        };
        Sizes sizes{seed};
        const std::string text = decodeWith(nullptr);
        const std::string chunked = decodeWith(&sizes);
        fuzz::require(chunked == text,
                      name + ": decoding in chunks differs from decoding at once" + difference(chunked, text));
        if (text.rfind("error: ", 0) == 0) continue;
        auto encodeWith = [&](Sizes* s) {
            AutoRef<VCharsetEncoder> encoder(charset->newEncoder());
            encoder->setMalformedAction(action);
            encoder->setUnmappableAction(action);
            return runCoder([&](CoderBuffer& in, CoderBuffer& out, bool final) { return encoder->encode(in, out, final); },
                            text, s);
        };
        Sizes encodeSizes{seed + 1};
        const std::string bytesAtOnce = encodeWith(nullptr);
        const std::string bytesInChunks = encodeWith(&encodeSizes);
        fuzz::require(bytesInChunks == bytesAtOnce, name + ": encoding in chunks differs from encoding at once" +
                                                        difference(bytesInChunks, bytesAtOnce));
    }
    return 0;
}
