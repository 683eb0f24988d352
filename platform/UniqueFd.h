// UniqueFd: the owner of one open file descriptor, closed when the owner goes.
// Thread contract: a plain value owned by one thread at a time.
#pragma once

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release();
  // Closes the descriptor held (if any) and takes `fd`.
  void reset(int fd = -1);
  // Closes now and reports the result: some file systems (NFS) report a
  // failed write only here. errno says why when false. True when none was held.
  bool Close();

 private:
  int fd_ = -1;
};
