/*
 * Registers TForm1 by name during static initialization; Form1 starts out null.
 */
#include "Unit1.h"

#include "core/Registry.h"

TForm1* Form1 = nullptr;

static const bool registered = RegisterFormClass<TForm1, TForm>("TForm1");

TForm1::TForm1(TComponent* Owner) : TForm(Owner, typeid(TForm1)) {}
