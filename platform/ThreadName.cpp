#include "platform/ThreadName.h"

#include <pthread.h>

bool ThreadName::Set(const std::string& name) {
  // The system refuses a name over its limit instead of cutting it.
  return pthread_setname_np(pthread_self(), name.substr(0, kMaxLength).c_str()) == 0;
}

std::string ThreadName::Get() {
  char name[kMaxLength + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "";
  return name;
}
