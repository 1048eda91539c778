# The scanner and parser of the script compiler, generated at build time by flex
# and bison from gmScanner.l and gmParser.y and compiled into the `script` library.
set(GM_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR}/compiler)
file(MAKE_DIRECTORY ${GM_GEN_DIR})

BISON_TARGET(gmParser ${CMAKE_CURRENT_LIST_DIR}/gmParser.y ${GM_GEN_DIR}/gmParserGen.cpp
  DEFINES_FILE ${GM_GEN_DIR}/gmParserGen.h
  COMPILE_FLAGS "-Wall -Werror")
FLEX_TARGET(gmScanner ${CMAKE_CURRENT_LIST_DIR}/gmScanner.l ${GM_GEN_DIR}/gmScannerGen.cpp)
ADD_FLEX_BISON_DEPENDENCY(gmScanner gmParser)

target_sources(script PRIVATE ${BISON_gmParser_OUTPUTS} ${FLEX_gmScanner_OUTPUTS})
target_include_directories(script PRIVATE ${GM_GEN_DIR})
# Generated code is not ours to keep warning-free.
set_source_files_properties(${BISON_gmParser_OUTPUTS} ${FLEX_gmScanner_OUTPUTS}
  PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-unused-but-set-variable")
