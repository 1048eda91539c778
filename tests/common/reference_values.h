// The output of a reference script (python3) that prints named value lists,
// one a line: a name, then the values separated by spaces.
#pragma once
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace refvalues {

// The lists by name; empty when the script could not be run.
template <class T>
std::map<std::string, std::vector<T>> Read(const std::string& script) {
    std::map<std::string, std::vector<T>> values;
    FILE* p = popen(("python3 " + script).c_str(), "r");
    if (!p) return values;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<T>& list = values[name];
        T v;
        while (words >> v) list.push_back(v);
    }
    return values;
}

}  // namespace refvalues
