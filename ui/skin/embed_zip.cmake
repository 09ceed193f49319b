# Turns the skin zip into a C++ byte array: cmake -DINPUT=zip -DOUTPUT=cpp -P embed_zip.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so that compilers and diffs stay happy.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from the skin zip by embed_zip.cmake; do not edit.\n#include <cstddef>\n\nextern const unsigned char vantoro_skin_zip_bytes[] = {\n${bytes}\n};\nextern const std::size_t vantoro_skin_zip_size = ${byte_count};\n")
