#pragma once

#include <QString>
#include <string_view>

// Outside byte text (part.met names, onlinesig.dat values) decoded without losing anything:
// a leading UTF-8 BOM is dropped, strictly valid UTF-8 is taken as UTF-8, anything else as
// Windows-1252 (the ANSI code page eMule writes on Western systems).
QString DecodeUtf8OrCp1252(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsStrictUtf8(std::string_view bytes);

// Windows-1252; the five bytes it leaves undefined map to the C1 controls of the same code.
QString DecodeCp1252(std::string_view bytes);
