/* Prints what a host needs from the package: the contract and the module's path. */
#include <stdio.h>

#include "ewp4.h"

int main(void) {
    printf("%s %d %s\n", EWP4_FORMAT_NAME, EWP4_INTERFACE_VERSION, MODULE_PATH);
    return 0;
}
