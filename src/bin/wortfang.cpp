/*
 * Starts the program and returns run()'s result as exit status.
 */
#include "main.hpp"

int main() { return wortfang::run(); }
