// TRWFile: the base of settings files that are loaded and saved as a whole under one name.
#pragma once

#include <string>

class TRWFile {
 public:
  virtual ~TRWFile() = default;
  // A new name empties the content; the next lookup reads the new file.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return fileName_; }

 protected:
  TRWFile() = default;
  // Load (false) or save (true).
  virtual void RWOptions(bool save) = 0;

  std::string fileName_;
};
