/*
 * Checks the opcode description table, the byte-code generator and the stream buffers it writes
 * into. The opcode tests walk every number below BC_COUNT and compare each table entry with
 * gmNextInstruction and gmByteCodeOperandBytes. The generator tests emit short sequences, then
 * compare the bytes, the tracked stack depths and the positions reported to the line callback. The
 * stream tests cover capacity growth, positioning, short reads, refused writes and word byte
 * order. Every generator is Reset before its first write, and that call also sets the user pointer
 * the callback receives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "script/compiler/gmByteCode.h"
#include "script/compiler/gmByteCodeGen.h"
#include "script/compiler/gmStreamBuffer.h"

namespace {

// Copies only the written length, not the whole capacity, so comparisons see just the emitted
// bytes.
std::vector<u8> Bytes(const gmStreamBufferDynamic& s) {
    return std::vector<u8>(s.GetData(), s.GetData() + s.GetLength());
}

TEST(OpcodeTable, NumbersNamesAndOperandSizesAgree) {
    std::set<std::string> names;
    // The entry at each index must carry that same opcode number, so the table can be indexed
    // directly by opcode.
    for (u32 op = 0; op < BC_COUNT; ++op) {
        const gmOpcodeInfo& info = gmOpcodeInfoTable[op];
        EXPECT_EQ(info.opcode, op);
        // In the file form, any operand kind other than none takes one 4-byte word. The streamed
        // name identifies the failing entry.
        EXPECT_EQ(info.operandSize, info.operandKind == GM_OPERAND_NONE ? 0u : 4u) << info.name;
        names.insert(info.name);
    }
    // The set drops repeats, so a name shared by two opcodes would leave fewer than 65 entries.
    EXPECT_EQ(names.size(), 65u);
    EXPECT_STREQ(gmOpcodeInfoTable[BC_PUSHTBL_C].name, "pushtbl_c");
    EXPECT_STREQ(gmOpcodeInfoTable[BC_ENDFOREACH].name, "endforeach");
    EXPECT_EQ(gmOpcodeInfoTable[BC_FOREACHRANGE].operandKind, u32(GM_OPERAND_OFFSET));
    // Depth is the signed change in stack height that the opcode makes: fork leaves two more
    // values, setind removes three.
    EXPECT_EQ(gmOpcodeInfoTable[BC_FORK].depth, 2);
    EXPECT_EQ(gmOpcodeInfoTable[BC_SETIND].depth, -3);
    // Number 65 has no table entry, yet the walker still advances from 8 to 12, a single 4-byte
    // word.
    EXPECT_EQ(gmGetOpcodeInfo(65), nullptr);
    EXPECT_EQ(gmNextInstruction(8, 65), 12u);  // unknown opcodes are one word, as nop
}

// The machine walks its in-memory code with its own operand table: both agree.
TEST(OpcodeTable, InMemoryOperandSizesMatchTheMachinesWalker) {
    for (u32 op = 0; op < BC_COUNT; ++op) {
        EXPECT_EQ(gmOpcodeInfoTable[op].memoryOperandSize, gmByteCodeOperandBytes(op)) << gmOpcodeInfoTable[op].name;
        // Passing true selects the in-memory layout: from pc 0 the next instruction lies past the
        // 4-byte opcode word and the machine's operand bytes.
        EXPECT_EQ(gmNextInstruction(0, op, true), 4 + gmByteCodeOperandBytes(op));
    }
}

TEST(ByteCodeGen, SixtyFourBitOperandsAreTwoWordsLowFirst) {
    gmByteCodeGen gen;
    gen.Reset(nullptr);
    // The 64-bit operand is split into two 32-bit words, low word first, each little-endian: 12
    // bytes in all.
    gen.PutOpWithOperand64(BC_PUSHSTR, 0x1122334455667788ull);
    EXPECT_EQ(Bytes(gen), (std::vector<u8>{0x2D, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // One push raises the recorded maximum depth from 0 to 1.
    EXPECT_EQ(gen.GetMaxTos(), 1);
}

TEST(ByteCodeGen, ReturnOfInvertedSumNeedsDepthTwo) {
    // return ~a + b;
    gmByteCodeGen gen;
    gen.Reset(nullptr);
    // Depth trace: getglobal 1, bit_inv 1, getglobal 2 (the maximum), add 1. Length: two operand
    // instructions of 8 bytes plus four plain 4-byte words gives 16 + 16 = 32.
    gen.PutOpWithOperand(BC_GETGLOBAL, 1);
    gen.PutOp(BC_BIT_INV);
    gen.PutOpWithOperand(BC_GETGLOBAL, 2);
    gen.PutOp(BC_OP_ADD);
    gen.PutOp(BC_RETV);
    gen.PutOp(BC_RET);
    EXPECT_EQ(gen.GetMaxTos(), 2);
    EXPECT_EQ(gen.GetTos(), 1);
    EXPECT_EQ(gen.GetLength(), 32);
}

TEST(ByteCodeGen, SwappedPushIntIsBigEndian) {
    gmByteCodeGen gen;
    gen.Reset(nullptr);
    // With swapping on, each word is written big-endian, so the opcode lands in the fourth byte.
    gen.SetSwapEndian(true);
    gen.PutOpWithOperand(BC_PUSHINT, 1);
    EXPECT_EQ(Bytes(gen), (std::vector<u8>{0x00, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0x01}));

    gmByteCodeGen plain;
    plain.Reset(nullptr);
    plain.PutOpWithOperand(BC_PUSHINT, 1);
    EXPECT_EQ(Bytes(plain), (std::vector<u8>{0x29, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
    // Reading with swap true reverses the byte order and recovers BC_PUSHINT; without it the word
    // is read little-endian.
    EXPECT_EQ(gmReadCodeWord(gen.GetData(), true), u32(BC_PUSHINT));
    EXPECT_EQ(gmReadCodeWord(plain.GetData() + 4), 1u);
}

TEST(ByteCodeGen, ReservedJumpIsFilledInLaterAndEveryInstructionIsReported) {
    struct Recorder {
        std::vector<u32> positions;
    } recorder;
    gmByteCodeGen gen;
    gen.Reset(&recorder);
    // The callback receives each instruction's position when it is emitted, together with the
    // pointer given to Reset.
    gen.SetLineCallback([](u32 position, void* user) { static_cast<Recorder*>(user)->positions.push_back(position); });

    gen.PutOp(BC_PUSHINT1);
    // Reserve returns the current position, 4, and skips 8 bytes for an opcode and operand written
    // later.
    const u32 jump = gen.Reserve(8);
    EXPECT_EQ(jump, 4u);
    gen.PutOp(BC_PUSHNULL);
    gen.PutOp(BC_RETV);
    // end is 4 + 8 + 4 + 4 = 20.
    const i32 end = gen.GetPosition();
    // Seeking back overwrites the reserved slot with the branch; seeking to end resumes appending
    // after the retv.
    gen.SetPosition(i32(jump));
    gen.PutOpWithOperand(BC_BRZ, u32(end));
    gen.SetPosition(end);
    gen.PutOp(BC_RET);

    // Positions are reported in the order they are written, so the patched branch at 4 comes after
    // 16.
    EXPECT_EQ(recorder.positions, (std::vector<u32>{0, 12, 16, 4, 20}));
    // Walking the code by operand sizes visits exactly the instruction starts.
    std::vector<u32> starts;
    for (u32 pc = 0; pc < u32(gen.GetLength());) {
        starts.push_back(pc);
        // The walker skips the branch's operand word, so it never lands inside an operand.
        pc = gmNextInstruction(pc, gmReadCodeWord(gen.GetData() + pc));
    }
    EXPECT_EQ(starts, (std::vector<u32>{0, 4, 12, 16, 20}));
    // The branch operand at byte 8 holds the target, 20.
    EXPECT_EQ(gmReadCodeWord(gen.GetData() + 8), 20u);

    // Reset keeps the buffer, forgets the code, the depth and the callback.
    const u32 capacity = gen.GetCapacity();
    gen.Reset(nullptr);
    EXPECT_EQ(gen.GetLength(), 0);
    EXPECT_EQ(gen.GetCapacity(), capacity);
    EXPECT_EQ(gen.GetMaxTos(), 0);
    // These are the same flags a freshly constructed dynamic buffer reports.
    EXPECT_EQ(gen.GetFlags(), 0x76u);
    gen.PutOp(BC_RET);
    // The count stays at 5, so the ret written after the reset was not reported.
    EXPECT_EQ(recorder.positions.size(), 5u);
}

TEST(StreamBufferDynamic, GrowsByPowersOfTwoOrByGranularity) {
    gmStreamBufferDynamic s;
    EXPECT_EQ(s.GetFlags(), 0x76u);
    std::vector<u32> capacities;
    // The first byte allocates 4; capacity then doubles when the 5th, 9th and 17th bytes arrive,
    // giving 4, 8, 16, 32.
    for (int i = 0; i < 17; ++i) {
        u8 b = u8(i);
        ASSERT_EQ(s.WriteBytes(&b, 1), 1u);
        if (capacities.empty() || capacities.back() != s.GetCapacity()) capacities.push_back(s.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<u32>{4, 8, 16, 32}));
    for (int i = 0; i < 17; ++i) EXPECT_EQ(s.GetData()[i], i);

    // With a granularity of 10, capacity grows in steps of 10: it holds at 10 through the 10th
    // byte and becomes 20 on the 11th.
    gmStreamBufferDynamic g(10);
    u8 block[10] = {};
    g.WriteBytes(block, 1);
    EXPECT_EQ(g.GetCapacity(), 10u);
    g.WriteBytes(block, 9);
    EXPECT_EQ(g.GetCapacity(), 10u);
    g.WriteBytes(block, 1);
    EXPECT_EQ(g.GetCapacity(), 20u);

    // Overwriting inside the data keeps the length.
    g.SetPosition(2);
    g.WriteBytes(block, 3);
    // Writing 3 bytes at position 2 ends at 5, which is within 11, so the length is unchanged.
    EXPECT_EQ(g.GetLength(), 11);

    // Clear releases the storage as well: capacity is zero and the data pointer is null.
    g.Clear();
    EXPECT_EQ(g.GetLength(), 0);
    EXPECT_EQ(g.GetCapacity(), 0u);
    EXPECT_EQ(g.GetData(), nullptr);
}

TEST(StreamBuffer, PositionsAndShortReads) {
    gmStreamBufferDynamic s;
    const char text[] = "abcdefgh";
    s.WriteBytes(text, 8);
    EXPECT_EQ(s.SetPosition(8), 8);   // to the length: allowed
    EXPECT_EQ(s.SetPosition(9), -1);  // beyond: refused, no change
    EXPECT_EQ(s.GetPosition(), 8);
    EXPECT_EQ(s.SetPosition(-1), -1);
    // SetPosition returns the previous position, 8, and -1 when it refuses a move.
    EXPECT_EQ(s.SetPosition(4), 8);

    char out[10] = {};
    // Only 4 of the 10 requested bytes remain after position 4, so the read returns 4 and sets
    // FLAG_READ_SHORT.
    EXPECT_EQ(s.ReadBytes(out, 10), 4u);
    EXPECT_EQ(std::string(out, 4), "efgh");
    EXPECT_EQ(s.GetFlags() & gmStream::FLAG_READ_SHORT, gmStream::FLAG_READ_SHORT);

    // A static buffer reads existing bytes in place; every write returns 0 and sets
    // FLAG_WRITE_REFUSED.
    gmStreamBufferStatic r(text, 8);
    EXPECT_EQ(r.GetFlags(), 0x72u);
    EXPECT_EQ(r.WriteBytes("x", 1), 0u);
    EXPECT_EQ(r.GetFlags() & gmStream::FLAG_WRITE_REFUSED, gmStream::FLAG_WRITE_REFUSED);
    EXPECT_EQ(r.SetPosition(4), 0);
    EXPECT_EQ(r.ReadBytes(out, 10), 4u);
    EXPECT_EQ(r.GetFlags() & gmStream::FLAG_READ_SHORT, gmStream::FLAG_READ_SHORT);
    EXPECT_EQ(r.SetPosition(9), -1);
}

TEST(StreamBuffer, WordsRoundTripInBothByteOrders) {
    for (bool swap : {false, true}) {
        gmStreamBufferDynamic s;
        s.SetSwapEndian(swap);
        // gmStreamWriteWord returns the stream, so calls chain; the two words make 8 bytes.
        gmStreamWriteWord(gmStreamWriteWord(s, 0x11223344u), 0xFFFFFFFEu);
        EXPECT_EQ(s.GetData()[0], swap ? 0x11 : 0x44);
        gmStreamBufferStatic r(s.GetData(), u32(s.GetLength()));
        r.SetSwapEndian(swap);
        u32 a = 0, b = 0, c = 0;
        EXPECT_TRUE(gmStreamReadWord(r, a));
        EXPECT_TRUE(gmStreamReadWord(r, b));
        // The third read fails because only 8 bytes, two words, exist.
        EXPECT_FALSE(gmStreamReadWord(r, c));
        EXPECT_EQ(a, 0x11223344u);
        EXPECT_EQ(b, 0xFFFFFFFEu);
    }
}

}  // namespace
