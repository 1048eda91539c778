// Config.xml: the depth check, the parse and the settings it sets.
#include <string>

#include "engine/config/config_xml.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    LoadConfigXmlText(text.c_str(), "fuzz.xml", &error);
    return 0;
}
