# Writes a C++ source that holds the string table of a resource library file, so that the
# module carries its English texts itself. Run as: cmake -DSOURCE=<file> -DOUTPUT=<cpp> -P <this>.
# A file that is not a resource library ({"strings": {"<id>": "<text>", ...}}) stops the build.

file(READ "${SOURCE}" json)
string(JSON count ERROR_VARIABLE error LENGTH "${json}" strings)
if(error)
    message(FATAL_ERROR "${SOURCE} is not a resource library: ${error}")
endif()

set(rows "")
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON id MEMBER "${json}" strings ${index})
        string(JSON type TYPE "${json}" strings ${id})
        if(NOT id MATCHES "^[0-9]+$" OR id GREATER 65535 OR NOT type STREQUAL "STRING")
            message(FATAL_ERROR "${SOURCE}: \"${id}\" is not a string id with a text")
        endif()
        string(JSON text GET "${json}" strings ${id})
        # Every byte of the UTF-8 text as a hexadecimal escape: no text can break the literal.
        string(HEX "${text}" hex)
        string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
        string(APPEND rows "    {${id}, \"${escaped}\"},\n")
    endforeach()
endif()

file(WRITE "${OUTPUT}.new"
"// Made by the build from ${SOURCE}; do not edit.
#include \"CorvaneCommon/CompiledStrings.h\"

namespace {

const CompiledString kStrings[] = {
${rows}    {0, nullptr},
};

}  // namespace

std::span<const CompiledString> CompiledEnglishStrings() {
    return std::span<const CompiledString>(kStrings, std::size(kStrings) - 1);
}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
