// Helpers for the compiler front-end tests: parse a source, collect the log,
// look at the tree.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/gmCodeTree.h"
#include "script/compiler/gmScanner.h"
#include "script/gmMachine.h"

// A machine log whose lines can be compared (without their "\r\n").
struct TestLog {
    gmMachineLog machineLog;
    std::vector<std::string> lines;

    gmMachineLog* get() { return &machineLog; }
    // Moves the machine log's lines into `lines`.
    void Collect() {
        bool restart = true;
        while (const char* text = machineLog.NextLine(restart)) {
            std::string line(text);
            EXPECT_EQ(line.substr(line.size() >= 2 ? line.size() - 2 : 0), "\r\n");
            if (line.size() >= 2) line.resize(line.size() - 2);
            lines.push_back(line);
        }
        machineLog.Clear();
    }
};

// Each test starts idle and leaves the tree idle, with the debug level restored.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override { m_level = gmScannerGetDebugCommentLevel(); }
    void TearDown() override {
        gmSyntaxTree::Get().Release();
        gmScannerSetDebugCommentLevel(m_level);
    }

    // Parses `source` (releasing any earlier tree first).
    int Parse(const std::string& source) {
        gmSyntaxTree::Get().Release();
        log.lines.clear();
        const int result = gmSyntaxTree::Get().Parse(source.c_str(), log.get());
        log.Collect();
        return result;
    }

    const gmSyntaxNode* Root() const { return gmSyntaxTree::Get().GetRoot(); }

    // The value node of "local x = <expression>;".
    const gmSyntaxNode* ValueOf(const std::string& expression) {
        if (Parse("local x = " + expression + ";") != 0) return nullptr;
        const gmSyntaxNode* assign = Root() ? Root()->next : nullptr;
        return assign ? assign->children[1] : nullptr;
    }

    // Names declared by the statement chain at the root, in order.
    std::vector<std::string> DeclaredNames() const {
        std::vector<std::string> names;
        for (const gmSyntaxNode* n = Root(); n; n = n->next)
            if (n->Is(GM_DECLARATION, GM_DECLARATION_VARIABLE)) names.push_back(n->children[0]->value.text);
        return names;
    }

    TestLog log;

private:
    int m_level = 1;
};
