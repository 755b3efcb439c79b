#include "net/uFTP.h"

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

const TFTPListItem* FindListItem(const TFTPListing& listing, const std::string& name) {
  for (const TFTPListItem& item : listing) {
    if (item.FileName == name) return &item;
  }
  for (const TFTPListItem& item : listing) {
    if (SameNameNoCase(item.FileName, name)) return &item;
  }
  return nullptr;
}

platform::TDateTime ListItemDate(const TFTPListing& listing, const std::string& name) {
  const TFTPListItem* item = FindListItem(listing, name);
  return item != nullptr ? ItemTimeUTC(*item) : 0;
}

int64_t ListItemSize(const TFTPListing& listing, const std::string& name) {
  const TFTPListItem* item = FindListItem(listing, name);
  return item != nullptr ? item->Size : 0;
}

platform::TDateTime ServerTimeToUTC(platform::TDateTime time) {
  const platform::CalendarFields f = platform::DecodeDateTime(time);
  const bool summer = (f.Month > 3 || (f.Month == 3 && f.Day >= 21)) && f.Month <= 10;
  return time - (summer ? 2.0 : 1.0) / 24.0;
}

platform::TDateTime ItemTimeUTC(const TFTPListItem& item) {
  if (item.ModifiedIsUTC || item.ModifiedDate == 0) return item.ModifiedDate;
  return ServerTimeToUTC(item.ModifiedDate);
}
