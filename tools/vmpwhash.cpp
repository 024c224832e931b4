// Reads a password on standard input and prints its Argon2id hash in libsodium's string form.
// Used to seed the ADMIN account without ever storing the password itself.
#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main()
{
    if (sodium_init() < 0)
        return 1;
    std::string password((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return 1;
    std::puts(out);
    return 0;
}
