// Build tool: turns one binary file into a C++ source that defines
//   extern const std::uint8_t <name>[];      the bytes
//   extern const std::size_t <name>_size;    their count
// in namespace velmora_gui::embedded. The bytes go out as a string literal
// (compilers read those much faster than a list of numbers); the literal's
// closing NUL is not counted.
//
// Usage: embed_file <input> <output.cpp> <name>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed_file <input> <output.cpp> <name>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string name = argv[3];
    std::string out;
    out.reserve(bytes.size() * 4 + 512);
    out += "// Generated from " + std::string(argv[1]) + " by embed_file; do not edit.\n";
    out += "#include <cstddef>\n#include <cstdint>\n\nnamespace velmora_gui::embedded {\n\n";
    out += "extern const std::uint8_t " + name + "[];\n";
    out += "extern const std::size_t " + name + "_size;\n";
    out += "alignas(16) const std::uint8_t " + name + "[] =\n    \"";
    std::size_t column = 0;
    for (const unsigned char b : bytes) {
        // Octal escapes of three digits never swallow a following digit.
        out += '\\';
        out += static_cast<char>('0' + ((b >> 6) & 7));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
        if (++column == 24) {
            out += "\"\n    \"";
            column = 0;
        }
    }
    out += "\";\n";
    out += "const std::size_t " + name + "_size = " + std::to_string(bytes.size()) + ";\n";
    out += "\n}  // namespace velmora_gui::embedded\n";
    std::ofstream o(argv[2], std::ios::binary);
    o << out;
    if (!o) {
        std::fprintf(stderr, "embed_file: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
