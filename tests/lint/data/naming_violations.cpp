// Names that break the internal naming style, one of each kind the style
// sets: the naming check must name every one of them.
namespace frame {
int camelFreeFunction()
{
    return 0;
}
}  // namespace frame

class Sample {
public:
    void PascalMethod() {}

private:
    int noSuffix = 0;
};

constexpr int unprefixed = 1;
