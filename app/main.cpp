/*
 * Runs Module1::Main under forms::Run, whose result becomes the exit status.
 */
#include "app/startup.h"
#include "platform/forms.h"

int main(int argc, char** argv) { return forms::Run(argc, argv, Module1::Main); }
