// lumora2-users: adds, removes and lists the users of the local user store and
// changes their passwords.
// Passwords are read from standard input (twice, to catch typing errors),
// never from the command line, where other users could see them.

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "login/user_store.h"

namespace {

void Usage() {
  std::cerr << "usage: lumora2-users add NAME      (password read twice from standard input)\n"
               "       lumora2-users passwd NAME   (new password read twice likewise)\n"
               "       lumora2-users remove NAME\n"
               "       lumora2-users list\n"
               "The store is $LUMORA2_USERS, else <home>/.lumora2/users.json.\n";
}

// Reads one line without echo when standard input is a terminal.
bool ReadSecretLine(const char* prompt, std::string& line) {
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::cerr << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

int NoSuchUser(const std::string& name) {
  std::cerr << "lumora2-users: no such user " << name << "; nothing changed\n";
  return 1;
}

// Adds a user (`adding`) or changes an existing user's password.
int SetPassword(corvlib::UserStore& store, const std::string& name, bool adding) {
  // Before the passwords are asked for.
  if (std::string problem = corvlib::UserStore::NameProblem(name); !problem.empty()) {
    std::cerr << "lumora2-users: " << problem << "; nothing changed\n";
    return 1;
  }
  std::string first, second;
  if (!ReadSecretLine("Password: ", first) || !ReadSecretLine("Repeat password: ", second)) {
    std::cerr << "lumora2-users: the password must be given twice on standard input\n";
    return 1;
  }
  if (first != second) {
    std::cerr << "lumora2-users: the two passwords differ; nothing changed\n";
    return 1;
  }
  if (adding) {
    store.AddUser(name, first);
  } else if (!store.SetPassword(name, first)) {
    return NoSuchUser(name);
  }
  std::cout << "user " << name << " saved in " << store.path() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  try {
    corvlib::UserStore store;
    if (command == "add" && argc == 3) return SetPassword(store, argv[2], true);
    if (command == "passwd" && argc == 3) return SetPassword(store, argv[2], false);
    if (command == "remove" && argc == 3) {
      if (!store.RemoveUser(argv[2])) return NoSuchUser(argv[2]);
      std::cout << "user " << argv[2] << " removed\n";
      return 0;
    }
    if (command == "list" && argc == 2) {
      for (const auto& user : store.Load()) std::cout << user.name << "\t" << user.user_id << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "lumora2-users: " << e.what() << "\n";
    return 1;
  }
  Usage();
  return 2;
}
