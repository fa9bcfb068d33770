// The writer on Windows. Paths stay wide from end to end (the file system
// calls take the path's own UTF-16 form); the temporary file is made with
// CREATE_NEW, which never opens or follows anything already at its name, and
// is synced with FlushFileBuffers and moved over the target with
// MoveFileExW. Folders cannot be synced on Windows; the write-through move
// is what makes the rename last.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <system_error>

#include "core/file_writer.h"

namespace lanshan {

namespace fs = std::filesystem;

namespace {

constexpr std::wstring_view kTempTag = L".lanshan-";
constexpr std::size_t kTempSuffixLength = 6;
constexpr std::size_t kMaxNameUnits = 255;
constexpr int kTempAttempts = 100;

// The system's words for an error, as UTF-8.
std::string systemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    message.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0)
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size, nullptr, nullptr);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
      message.pop_back();
    }
  }
  if (text != nullptr) LocalFree(text);
  if (message.empty()) message = "system error " + std::to_string(error);
  return message;
}

FileWriteResult failure(DWORD error) { return {false, systemMessage(error)}; }

std::string pathForMessage(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    if (!valid()) return true;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

// Writes every byte, in pieces a DWORD can count.
bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30U));
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), piece, &written, nullptr) == FALSE) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

std::wstring tempPrefix(const fs::path& file) {
  std::wstring name = L".";
  name += file.filename().wstring();
  name += kTempTag;
  return name;
}

// What handing the producer's pieces to an open file came to.
struct Produced {
  bool produced = false;
  DWORD writeError = 0;  // the first failed write's error, 0 when none failed
  std::string producerError;
};

Produced produceInto(HANDLE file, const PieceProducer& produce) {
  Produced result;
  const PieceSink sink = [file, &result](std::string_view piece) {
    if (result.writeError != 0) return false;
    if (!writeAll(file, piece)) {
      result.writeError = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
      return false;
    }
    return true;
  };
  result.produced = produce(sink, result.producerError);
  return result;
}

FileWriteResult producerFailure(const Produced& result) {
  if (result.writeError != 0) return failure(result.writeError);
  return {false,
          result.producerError.empty() ? std::string("the file's contents could not be made") : result.producerError};
}

bool isStreamType(DWORD type) { return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE; }

// A stream at the target (a pipe, the console, NUL): the bytes go straight
// into it, as on POSIX systems.
FileWriteResult writeInPlace(const fs::path& target, const PieceProducer& produce) {
  Handle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return failure(GetLastError());
  if (!isStreamType(GetFileType(file.get()))) return {false, "the target changed while it was opened"};
  const Produced result = produceInto(file.get(), produce);
  const bool closed = file.close();
  if (result.writeError != 0 || !result.produced) return producerFailure(result);
  if (!closed) return failure(GetLastError());
  return {true, {}};
}

// What lies at the target: nothing (or a regular file) is replaced, a
// stream is written in place, anything else is refused. A link (any
// reparse point) is looked at itself, never followed, and refused: a file
// is never renamed over it.
enum class TargetKind { Replaced, Stream, Refused };

TargetKind kindOf(const fs::path& target, FileWriteResult& refusal) {
  Handle file(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return TargetKind::Replaced;
  if (isStreamType(GetFileType(file.get()))) return TargetKind::Stream;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) == FALSE) return TargetKind::Replaced;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal = {false, "Is a directory"};  // the words the POSIX form gives
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = {false, "a link is at the target; it is not written through"};
  } else {
    return TargetKind::Replaced;
  }
  return TargetKind::Refused;
}

// A new temporary file beside `file`, made where nothing was: CREATE_NEW
// neither opens nor follows what is already at the name.
struct TempFile {
  fs::path path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
};

TempFile createTempFile(const fs::path& file) {
  static constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  TempFile temp;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::wstring name = tempPrefix(file);
    for (std::size_t i = 0; i < kTempSuffixLength; ++i) name += kAlphabet[pick(random)];
    temp.path = folderOf(file) / name;
    temp.handle = CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp.handle != INVALID_HANDLE_VALUE) return temp;
    temp.error = GetLastError();
    if (temp.error != ERROR_FILE_EXISTS && temp.error != ERROR_ALREADY_EXISTS) return temp;
  }
  return temp;
}

}  // namespace

fs::path replacedFile(const fs::path& target, std::string&) {
  // Links are never followed here: a write to one is refused instead.
  return target;
}

FileWriteResult syncFolder(const fs::path&) {
  // A folder cannot be synced here, and every rename is written through.
  return {true, {}};
}

FileWriteResult writeFileWhole(const fs::path& target, std::string_view bytes, FolderSync folderSync) {
  return writeFileInPieces(
      target, [bytes](const PieceSink& sink, std::string&) { return sink(bytes); }, folderSync);
}

FileWriteResult writeFileInPieces(const fs::path& target, const PieceProducer& produce, FolderSync) {
  FileWriteResult refusal;
  switch (kindOf(target, refusal)) {
    case TargetKind::Refused:
      return refusal;
    case TargetKind::Stream:
      return writeInPlace(target, produce);
    case TargetKind::Replaced:
      break;
  }
  TempFile temp = createTempFile(target);
  if (temp.handle == INVALID_HANDLE_VALUE) return failure(temp.error);
  Handle file(temp.handle);
  Produced result = produceInto(file.get(), produce);
  bool written = result.produced && result.writeError == 0;
  if (written && FlushFileBuffers(file.get()) == FALSE) {
    result.writeError = GetLastError();
    written = false;
  }
  if (!file.close() && written) {
    const DWORD closeError = GetLastError();
    DeleteFileW(temp.path.c_str());
    return failure(closeError);
  }
  if (!written) {
    DeleteFileW(temp.path.c_str());
    return producerFailure(result);
  }
  if (MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
    const DWORD moveError = GetLastError();
    DeleteFileW(temp.path.c_str());
    return failure(moveError);
  }
  return {true, {}};
}

FileWriteResult checkWritableTarget(const fs::path& target) {
  if (target.filename().empty()) return {false, "no file name"};
  FileWriteResult refusal;
  switch (kindOf(target, refusal)) {
    case TargetKind::Refused:
      return refusal;
    case TargetKind::Stream:
      return {true, {}};
    case TargetKind::Replaced:
      break;
  }
  const fs::path folder = folderOf(target);
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error) return {false, "the folder " + pathForMessage(folder) + " cannot be used: " + error.message()};
  if (!fs::is_directory(status)) return {false, pathForMessage(folder) + " is not a folder"};
  if (tempPrefix(target).size() + kTempSuffixLength > kMaxNameUnits) {
    return {false, "the name is too long for the temporary file a write needs"};
  }
  TempFile temp = createTempFile(target);
  if (temp.handle == INVALID_HANDLE_VALUE) {
    return {false, "cannot write in the folder " + pathForMessage(folder) + ": " + systemMessage(temp.error)};
  }
  CloseHandle(temp.handle);
  DeleteFileW(temp.path.c_str());
  return {true, {}};
}

LeftoverRemoval removeLeftoverTempFiles(const fs::path& target) {
  LeftoverRemoval removal;
  const std::wstring prefix = tempPrefix(target);
  std::error_code error;
  for (fs::directory_iterator it(folderOf(target), error), end; !error && it != end; it.increment(error)) {
    const std::wstring name = it->path().filename().wstring();
    if (name.size() != prefix.size() + kTempSuffixLength || name.rfind(prefix, 0) != 0) continue;
    bool ours = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
      ours = ours && name[i] < 0x80 && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
    }
    std::error_code statError;
    if (!ours || !fs::is_regular_file(it->symlink_status(statError))) continue;
    const std::uintmax_t bytes = fs::file_size(it->path(), statError);
    if (DeleteFileW(it->path().c_str()) != FALSE) {
      ++removal.files;
      removal.bytes += statError ? 0 : bytes;
    }
  }
  return removal;
}

}  // namespace lanshan

#endif  // _WIN32
