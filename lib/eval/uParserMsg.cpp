/*
 * Keeps parser messages as fixed records in a TData list, with all their texts back to back in one
 * string pool. Add appends to both, GetMessage rebuilds a message from a record and its slice of
 * the pool, and ToText joins the formatted messages.
 */
#include "eval/uParserMsg.h"

#include "text/uOutputFormat.h"

TParserMessages::TParserMessages() { Records.SetItemType<TRecord>(); }

void TParserMessages::Add(int32_t line, int32_t startColumn, int32_t endColumn,
                          const std::string& text, TMessageLevel level) {
  TRecord* record = Records.AddAs<TRecord>();
  *record = TRecord{line, startColumn, endColumn, level, TextPool.size(), text.size()};
  TextPool += text;
}

void TParserMessages::Clear() {
  Records.Clear();
  TextPool.clear();
}

TParserMessage TParserMessages::GetMessage(int32_t index) const {
  const TRecord* record = Records.GetAs<TRecord>(index);
  if (record == nullptr) return {};
  return {record->Line, record->StartColumn, record->EndColumn,
          TextPool.substr(record->TextStart, record->TextLength), record->Level};
}

std::string TParserMessages::MessageToText(const TParserMessage& message) {
  const size_t level = message.Level;
  const std::string name = level < MessageLevelNames.size() ? MessageLevelNames[level] : "";
  // Each position is widened before 1 is added, so the 1-based numbers cannot overflow int32.
  return "[" + name + "] (" + IntToText(int64_t{message.Line} + 1, 0, osSystem) + ", " +
         IntToText(int64_t{message.StartColumn} + 1, 0, osSystem) + ".." +
         IntToText(int64_t{message.EndColumn} + 1, 0, osSystem) + "): " + message.Text;
}

std::string TParserMessages::ToText() const {
  std::string text;
  for (int32_t i = 0; i < MessageCount(); ++i) {
    if (i > 0) text += "\r\n";
    text += MessageToText(GetMessage(i));
  }
  return text;
}
