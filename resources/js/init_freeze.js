// Nothing may add, remove or change members of Object.prototype after this point.
Object.freeze(Object.prototype);
