/*
 * Reads typed items from a token stream for either file form. Each read tests the current token
 * through require, takes its value out of the shared fields, and only then calls the virtual
 * advance, which overwrites those fields with the next token. A failed test therefore leaves the
 * token in place.
 */
#include "io/QZMReader.h"

#include <utility>

namespace tarvek {

void QZMReader::skipElement() {
    if (!isOpenMap()) {
        skipValue();
        return;
    }
    // Counts the maps still open: for a map holding one inner map it goes 1, 2, 1, 0, so the loop
    // stops just past the matching end.
    int depth = 0;
    do {
        if (isOpenMap()) {
            readOpenMap();
            ++depth;
        } else if (isEndMap()) {
            readEndMap();
            --depth;
        } else if (isProperty()) {
            readProperty();
        } else if (!hasToken()) {
            readEndMap();  // the input ended inside the map: fails
        } else {
            skipValue();
        }
    } while (depth > 0);
}

bool QZMReader::moreInMap() {
    // The end map is not consumed here; the caller still has to take it with readEndMap.
    if (isEndMap()) return false;
    if (!hasToken()) readEndMap();  // the input ended inside the map: fails
    return true;
}

void QZMReader::skipValue() {
    // The end of input is no value: skipping it would take a truncated or
    // garbled file for a whole one.
    require(isValue() && hasToken(), "value");
    advance();
}

void QZMReader::readOpenMap() {
    require(isOpenMap(), openMapName());
    advance();
}

void QZMReader::readEndMap() {
    require(isEndMap(), endMapName());
    advance();
}

std::string QZMReader::readProperty() {
    require(isProperty(), "property");
    std::string name = std::move(text_);
    advance();
    return name;
}

void QZMReader::readProperty(std::string_view name) {
    require(isProperty(), "property");
    if (text_ != name) failProperty(name);
    advance();
}

std::string QZMReader::readString() {
    require(isString(), "string");
    std::string value = std::move(text_);
    advance();
    return value;
}

double QZMReader::readDouble() {
    require(isDouble(), "double");
    const double value = double_;
    advance();
    return value;
}

char QZMReader::readChar() {
    require(isChar(), "char");
    const auto value = static_cast<char>(integer_);
    advance();
    return value;
}

int32_t QZMReader::readInt() {
    require(isInt(), "int");
    // The test looks at the value, not the stored width: 5 held as kInt64 passes, while 2147483648
    // fails instead of wrapping to a negative number.
    const auto value = static_cast<int32_t>(integer_);
    advance();
    return value;
}

int32_t QZMReader::readLong() {
    require(isLong(), "long");
    const auto value = static_cast<int32_t>(integer_);
    advance();
    return value;
}

int64_t QZMReader::readLongLong() {
    require(isLongLong(), "long long");
    const int64_t value = integer_;
    advance();
    return value;
}

bool QZMReader::readBool() {
    require(isBool(), "bool");
    // Taken before advance, which replaces the kind that isTrue looks at.
    const bool value = isTrue();
    advance();
    return value;
}

void QZMReader::readFalse() {
    require(isFalse(), "false");
    advance();
}

void QZMReader::readTrue() {
    require(isTrue(), "true");
    advance();
}

void QZMReader::readNil() {
    require(isNil(), "nil");
    advance();
}

}  // namespace tarvek
