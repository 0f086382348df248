// The overlay's pixel shader: the vertex colour times the texture (the font
// atlas, or whatever a draw command binds).
struct PixelInput
{
    float4 position : SV_POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

sampler sampler0 : register(s0);
Texture2D<float4> texture0 : register(t0);

float4 main(PixelInput input) : SV_Target
{
    return input.colour * texture0.Sample(sampler0, input.uv);
}
