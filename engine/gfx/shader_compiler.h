// HLSL source to SPIR-V (glslang's HLSL front end), and the checks SPIR-V from
// files goes through before anything reads it (SPIRV-Tools' validator). Both
// run on any thread.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {

constexpr u32 kSpirvMagic = 0x07230203u;

// Compiles HLSL text with entry point "main" for the vertex or pixel stage, in
// the DX9-compatible mode (sampler2D and tex2D compile), with the semantics of
// stage inputs and outputs kept in the SPIR-V. Constant buffers keep their
// register(bN) slots and the rest take the first free slot of their register
// class in declaration order, as Direct3D assigns them: the SPIR-V's binding
// numbers are the HLSL register numbers. False with the compiler's messages in
// *log on failure; they name the source by sourceName ("memory" when null).
bool CompileHlsl(const char* text, size_t length, bool vertex, std::vector<u32>* spirv, std::string* log,
                 const char* sourceName = nullptr);

// Whether the words are a well-formed SPIR-V module the validator accepts.
bool ValidateSpirv(const u32* words, size_t count, std::string* log);

}  // namespace orm
