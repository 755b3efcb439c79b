// The list of what the tokenizer and the parser found wrong: each message with its line, its
// column range and its level, and the whole list as one text ("[Error] (1, 1..4): ...").
#pragma once

#include <cstdint>
#include <string>

#include "data/uData.h"
#include "diag/uTypes.h"

struct TParserMessage {
  int32_t Line = 0;         // 0-based
  int32_t StartColumn = 0;  // 0-based, where the token begins
  int32_t EndColumn = 0;    // 0-based, just after the token
  std::string Text;
  TMessageLevel Level = mlError;
};

class TParserMessages {
 public:
  TParserMessages();
  TParserMessages(const TParserMessages&) = delete;
  TParserMessages& operator=(const TParserMessages&) = delete;

  void Add(int32_t line, int32_t startColumn, int32_t endColumn, const std::string& text,
           TMessageLevel level);
  void Clear();
  int32_t MessageCount() const { return Records.GetCount(); }
  TParserMessage GetMessage(int32_t index) const;
  static std::string MessageToText(const TParserMessage& message);
  // One line per message, CR LF between two lines.
  std::string ToText() const;

 private:
  // The records are plain bytes; their texts live one after another in TextPool.
  struct TRecord {
    int32_t Line;
    int32_t StartColumn;
    int32_t EndColumn;
    TMessageLevel Level;
    size_t TextStart;
    size_t TextLength;
  };
  TData Records;
  std::string TextPool;
};
