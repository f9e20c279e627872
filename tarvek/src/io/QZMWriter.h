#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

// Writes a model file as a stream of tokens (see QZMReader): maps opened and
// closed, property names pushed before their values, and values. Names are
// registered once with cacheProperty and pushed by index; string values may
// be registered with cacheString and written by index. Indices count from 0
// in registration order, each registration a new entry. Errors throw
// KernelError FILE.
class QZMWriter {
public:
    virtual ~QZMWriter() = default;

    virtual void openMap() = 0;
    virtual void closeMap() = 0;
    virtual uint32_t cacheString(const std::string& text) = 0;
    virtual uint32_t cacheProperty(const std::string& name) = 0;
    virtual void pushProperty(uint32_t index) = 0;
    virtual void writeBool(bool value) = 0;
    virtual void writeDouble(double value) = 0;
    virtual void writeLongLong(int64_t value) = 0;
    virtual void writeString(const std::string& value) = 0;
    virtual void writeCachedString(uint32_t index) = 0;
    virtual void writeNil() = 0;

    void writeInt(int32_t value) { writeLongLong(value); }
    void writeLong(int32_t value) { writeLongLong(value); }
    void writeChar(char value) { writeLongLong(static_cast<signed char>(value)); }
    void writeString(const char* value) { writeString(std::string(value)); }
    void writeTrue() { writeBool(true); }
    void writeFalse() { writeBool(false); }
};

}  // namespace tarvek
